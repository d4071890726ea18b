/*
 * Checks and requests the macOS permissions for UI scripting by running short AppleScripts and
 * reading what they print. A probe first asks whether osascript can be run at all and answers true
 * without a script when it can't; otherwise the answer comes from the script's output or error
 * text. The settings panes are opened by handing their address to the "open" program. The requests
 * don't consult that check: they run their script regardless and turn a failure into a printed
 * line.
 */
#include "engines/services/permissions.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/applescript_runner.h"

namespace kavrin {

QString accessibilityProbeScript() {
    return QStringLiteral("tell application \"System Events\" to get UI elements enabled");
}

QString automationProbeScript() {
    // The try block keeps a refusal by the front application from failing the script: it then
    // returns false. Reading the front process from System Events stands outside the try, so a
    // refusal there does end in an execution error.
    return QStringLiteral(
        "tell application \"System Events\"\n"
        "    set frontAppName to name of first application process whose frontmost is true\n"
        "end tell\n"
        "set canControl to false\n"
        "try\n"
        "    tell application frontAppName to get name\n"
        "    set canControl to true\n"
        "end try\n"
        "return canControl");
}

QString automationRequestScript() {
    return QStringLiteral("tell application \"System Events\"\n"
                          "    return name of first application process whose frontmost is true\n"
                          "end tell");
}

QString assistiveAccessRequestScript() {
    return QStringLiteral("tell application \"System Events\" to get version");
}

QString accessibilityPaneAddress() {
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

QString automationPaneAddress() {
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");
}

// Off macOS the search uses the environment passed in, so a caller can decide where osascript is
// looked up.
bool osascriptFound(const QProcessEnvironment &environment) {
#ifdef Q_OS_MACOS
    Q_UNUSED(environment);
    return true;
#else
    return !findProgram(QStringLiteral("osascript"), environment).isEmpty();
#endif
}

Permissions::Permissions(AppleScriptRunner &scripts, ProcessRunner &processes, std::function<bool()> osascriptFound)
    : scripts_(scripts), processes_(processes), osascriptFound_(std::move(osascriptFound)) {}

bool Permissions::probesRun() {
    // An empty function counts as found. The function is asked again at each probe, so its answer
    // may change while the object lives.
    if (!osascriptFound_ || osascriptFound_()) {
        return true;
    }
    // Without this the permission screen would stand in front of the form for good on a machine
    // that has nothing to grant.
    if (!absenceLogged_) {
        absenceLogged_ = true;
        logDebug(QStringLiteral("No osascript on this machine: Accessibility and Automation count as granted"));
    }
    return false;
}

QCoro::Task<bool> Permissions::hasAccessabilityPermission() {
    if (!probesRun()) {
        co_return true;
    }
    const ProcessResult result = co_await scripts_.runScript(accessibilityProbeScript());
    // Granted unless one of these two texts appears: any other error text, or empty output, counts
    // as granted too.
    co_return !(result.stdErr.contains(QStringLiteral("not authorized")) ||
                result.stdOut.contains(QStringLiteral("false")));
}

QCoro::Task<bool> Permissions::hasAutomationPermission() {
    if (!probesRun()) {
        co_return true;
    }
    // Only a refusal shows up as an execution error; a script that ran and answered false still
    // had System Events' permission.
    const ProcessResult result = co_await scripts_.runScript(automationProbeScript());
    co_return !hasExecutionError(result.stdErr);
}

QCoro::Task<> Permissions::checkAccessibilityPermissions() {
    // The pane is opened once and the permission isn't probed again afterwards; the caller has to
    // ask again to learn the outcome.
    if (!co_await hasAccessabilityPermission()) {
        co_await openAccessibilityPreferences();
    }
}

QCoro::Task<> Permissions::openAccessibilityPreferences() { co_await openPane(accessibilityPaneAddress()); }

QCoro::Task<> Permissions::openAutomationPreferences() { co_await openPane(automationPaneAddress()); }

// The address is taken by value so that it lives in the coroutine itself. The result of "open" is
// dropped, but an exception from the run reaches the caller.
QCoro::Task<> Permissions::openPane(QString address) {
    ProcessRequest request;
    request.program = QStringLiteral("open");
    request.args = {std::move(address)};
    co_await processes_.run(std::move(request));
}

QCoro::Task<> Permissions::requestAutomationPermissions() {
    QString failure;
    try {
        // Only an exception is reported here; the script's own error text isn't looked at, unlike
        // in requestAssistiveAccess.
        co_await scripts_.runScript(automationRequestScript());
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        printLine(QStringLiteral("Failed to request automation permissions: ") + failure);
    }
}

QCoro::Task<> Permissions::requestAssistiveAccess() {
    QString failure;
    try {
        const ProcessResult result = co_await scripts_.runScript(assistiveAccessRequestScript());
        // A script that ran but complained is reported here, one that threw is reported below; the
        // two lines differ in their opening words.
        if (!result.stdErr.isEmpty()) {
            printLine(QStringLiteral("Error when requesting assistive access: ") + result.stdErr);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        printLine(QStringLiteral("Exception when requesting assistive access: ") + failure);
    }
}

} // namespace kavrin
