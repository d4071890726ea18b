/*
 * Drives Logic Pro's project window from outside: checks whether one is up, opens a project by
 * path, saves and closes the current one. The script steps pass through one helper that turns an
 * osascript launch failure into an empty result, so callers test for a result and then for exit
 * code 0. Opening a project goes straight to the process runner instead, as it needs no script.
 */
#include "engines/daw/logic/logic_project_control.h"

#include "base/async/errors.h"
#include "base/utils/log.h"

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Both arguments enter the script unescaped: `step` must stay on one line to remain a comment, and
// `key` must be a plain character such as "s", since a quote would end the string.
QString keystrokeScript(const QString &step, const QString &key) {
    return u"-- kavrin:"_s + step +
           u"\n"
           "tell application \"Logic Pro\" to activate\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Logic Pro\"\n"
           "\t\tkeystroke \""_s +
           key +
           u"\" using command down\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// The script's result; nothing when osascript couldn't run at all (logged).
QCoro::Task<std::optional<ProcessResult>> runLogged(LogicScriptRunner runner, QString script) {
    try {
        co_return co_await runner.runLogicScript(std::move(script));
    } catch (const CancelledError &) {
        // Rethrown ahead of the general handler, so a cancel stops the caller instead of passing
        // for a script that couldn't run.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Logic project control: "_s + errorText(error));
        co_return std::nullopt;
    }
}

} // namespace

QString checkLogicRunningScript() {
    return u"-- kavrin:checkLogicRunning\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Logic Pro\"\n"
           "\t\tif exists (first window whose name contains \"- Tracks\") then\n"
           "\t\t\tlog \"true\"\n"
           "\t\telse\n"
           "\t\t\tlog \"false\"\n"
           "\t\tend if\n"
           "\tend tell\n"
           "end tell\n"_s;
}

QString saveProjectScript() { return keystrokeScript(u"saveProject"_s, u"s"_s); }

QString closeProjectScript() { return keystrokeScript(u"closeProject"_s, u"w"_s); }

LogicProjectControl::LogicProjectControl(LogicScriptRunner runner) : runner_(std::move(runner)) {}

QCoro::Task<bool> LogicProjectControl::checkLogicRunning() const {
    const auto result = co_await runLogged(runner_, checkLogicRunningScript());
    // AppleScript's `log` writes to stderr, so the answer is read there: "true\n" with exit code 0
    // gives true. A script that fails, for instance because the process doesn't exist, counts as
    // no window.
    co_return result && result->exitCode == 0 && result->stdErr.trimmed().toLower().contains(u"true"_s);
}

QCoro::Task<> LogicProjectControl::openProjectLogic(QString path) const {
    if (!path.startsWith(u'/')) {
        logDebug(u"Opening logic pro failed: not an absolute path: "_s + path);
        co_return;
    }
    // Taken before the first wait; after it no member is touched, only the process runner and this
    // call's own `path`.
    ProcessRunner &processes = runner_.processes();
    try {
        const auto result = co_await processes.run(ProcessRequest{u"open"_s, {path}, {}, std::nullopt,
                                                                  LimitKind::StopWaiting});
        if (result && result->exitCode == 0) {
            co_return;
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"open: "_s + errorText(error));
    }
    // Reached without a result, on a non-zero exit code and after an exception, whose own text is
    // already logged above.
    logDebug(u"Opening logic pro failed"_s);
}

QCoro::Task<bool> LogicProjectControl::closeLogic() const {
    // A copy: the caller may let this object go while the scripts run.
    const LogicScriptRunner runner = runner_;
    const auto saved = co_await runLogged(runner, saveProjectScript());
    // Cmd+W is sent only once the save keystroke went through. Exit code 0 says the keystroke was
    // sent, not that Logic has finished writing the project.
    if (!saved || saved->exitCode != 0) {
        logDebug(u"Save logic pro failed"_s);
        co_return false;
    }
    const auto closed = co_await runLogged(runner, closeProjectScript());
    co_return closed && closed->exitCode == 0;
}

} // namespace kavrin
