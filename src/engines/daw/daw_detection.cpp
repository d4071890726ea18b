/*
 * Finds out which of Logic Pro and Pro Tools is running or installed, and reads the name and
 * settings of the open session. Pro Tools is asked over PTSL, while Logic is read from its window
 * title by an AppleScript whose log output arrives on standard error and is cut down to the
 * project name. Results are stored in shared state objects that are fetched from the provider
 * container before the first wait. Where a function catches failures, it lets CancelledError
 * through and logs the rest, so callers see an absent, empty or false result instead of an
 * exception.
 */
#include "engines/daw/daw_detection.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/applescript_runner.h"
#include "ptsl/ptsl_client.h"
#include "ptsl/ptsl_session_values.h"
#include "state/providers.h"

#include <QDir>

#include <utility>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Used by the full title script and by the stand-alone dialog, so that both show the same words.
const QString englishDialogText = u"To use Zelta!, make sure Logic Pro is set to English."_s;

QString englishDialogLine() {
    // appleScriptString makes the text an AppleScript literal; the buttons are already written as
    // one.
    return u"display dialog "_s + appleScriptString(englishDialogText) +
           u" buttons {\"OK\"} default button \"OK\""_s;
}

// The project name the title script logged; empty when it logged "execution error" anywhere.
QString projectNameOf(const QString &stdErr) {
    // The title script logs "execution error" when it finds no window with "- Tracks" in its
    // title, so such output holds no name.
    if (hasExecutionError(stdErr)) {
        return {};
    }
    QString name = stdErr;
    // "Song - Tracks\n" becomes "Song"; the line end comes from the log command and is not part of
    // the title.
    name.remove(u" - Tracks"_s);
    name.remove(u'\n');
    name.remove(u'\r');
    return name;
}

QString firstLineOf(const QString &text) { return text.section(u'\n', 0, 0); }

// Whether a process name matches `pattern`; a pgrep killed past `limit` fails, so a stuck lookup
// never passes for "not running".
QCoro::Task<bool> processRuns(ProcessRunner &processes, QString pattern, std::chrono::milliseconds limit) {
    const auto result = co_await processes.run(
        ProcessRequest{u"pgrep"_s, {pattern}, {}, limit, LimitKind::Kill});
    if (!result) {
        throw TimeoutError(processTimeoutText(u"pgrep"_s, limit));
    }
    // pgrep prints one process id per match and nothing when there is none, so the printed text
    // alone decides.
    co_return !result->stdOut.trimmed().isEmpty();
}

// Closes the per-call PTSL channel however the read ends.
struct ClosesClient {
    // Only a reference: the client must be declared before this guard, because locals are
    // destroyed in reverse order and close() needs a live client.
    PtslClient &client;
    ~ClosesClient() { client.close(); }
};

QString newLogicProjectScript() {
    // The menu is found by its English titles, and System Events does the click, so Logic is
    // activated first.
    return u"-- kavrin:newLogicProject\n"
           "tell application \"Logic Pro\" to activate\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Logic Pro\"\n"
           "\t\tclick menu item \"New\" of menu \"File\" of menu bar item \"File\" of menu bar 1\n"
           "\tend tell\n"
           "end tell\n"_s;
}

QString logicEnglishDialogScript() {
    return u"-- kavrin:logicEnglishDialog\n"
           "tell application \"System Events\"\n"
           "\tactivate\n"
           "\t"_s +
           englishDialogLine() +
           u"\n"
           "end tell\n"_s;
}

// `open -a <application>`; a start failure counts as a failed open, since nothing here is checked.
QCoro::Task<bool> openApplication(ProcessRunner &processes, QString application) {
    try {
        // No time limit is set. A missing result or a non-zero exit code gives false, on which
        // newLogicSession tries the other edition.
        const auto result = co_await processes.run(ProcessRequest{u"open"_s, {u"-a"_s, application}, {}, std::nullopt});
        co_return result && result->exitCode == 0;
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error opening "_s + application + u": "_s + errorText(error));
        co_return false;
    }
}

} // namespace

MacDawDetectionService::MacDawDetectionService(ProcessRunner &processes, QString applications,
                                               std::chrono::milliseconds pgrepLimit)
    : processes_(processes), applications_(std::move(applications)), pgrepLimit_(pgrepLimit) {}

QCoro::Task<RunningDaw> MacDawDetectionService::detectRunningDaw() {
    // Both members are copied to locals before the first co_await, so nothing after a suspension
    // reads through `this`.
    ProcessRunner &processes = processes_;
    const auto limit = pgrepLimit_;
    // The lookups run one after the other, and the second runs even when the first matched, since
    // `both` needs two answers. With a limit of 2 s the call can therefore take about 4 s. A
    // TimeoutError from either one leaves the function without a result.
    const bool proTools = co_await processRuns(processes, u"Pro Tools"_s, limit);
    const bool logic = co_await processRuns(processes, u"Logic Pro"_s, limit);
    if (proTools && logic) {
        co_return RunningDaw::both;
    }
    if (proTools) {
        co_return RunningDaw::proTools;
    }
    co_return logic ? RunningDaw::logic : RunningDaw::none;
}

QCoro::Task<InstalledDaws> MacDawDetectionService::detectInstalledDaws() {
    // An application bundle is a folder, so its existence is enough. Nothing is awaited here, and
    // the task is finished when the call returns.
    const QDir applications(applications_);
    const bool logic = QDir(applications.filePath(u"Logic Pro.app"_s)).exists();
    const bool proTools = QDir(applications.filePath(u"Pro Tools.app"_s)).exists();
    if (logic && proTools) {
        co_return InstalledDaws::both;
    }
    if (logic) {
        co_return InstalledDaws::logicOnly;
    }
    co_return proTools ? InstalledDaws::proToolsOnly : InstalledDaws::none;
}

const Provider<DawDetectionService> dawDetectionServiceProvider(
    "dawDetectionServiceProvider", [](ProviderContainer &container) -> std::shared_ptr<DawDetectionService> {
        // The service keeps a reference to the process runner, not a copy, so the runner has to
        // outlive it.
        const auto services = container.read(dawServicesProvider);
        return std::make_shared<MacDawDetectionService>(services->processes, services->applications,
                                                        services->pgrepLimit);
    });

QCoro::Task<std::optional<RunningDaw>> getRunningDaw(ProviderContainer &ref) {
    try {
        // Everything needed from `ref` is read before the wait, so the container is not touched
        // after it.
        const auto detection = ref.read(dawDetectionServiceProvider);
        const auto states = ref.read(utilityStatesProvider);
        const RunningDaw daw = co_await detection->detectRunningDaw();
        // Reached only after a complete detection; a failed one leaves the DAW stored earlier in
        // place.
        states->setCurrentDaw(daw);
        co_return daw;
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error detecting the running DAW: "_s + errorText(error));
        co_return std::nullopt;
    }
}

QCoro::Task<> getDawInstalled(ProviderContainer &ref) {
    const auto detection = ref.read(dawDetectionServiceProvider);
    const auto states = ref.read(utilityStatesProvider);
    switch (co_await detection->detectInstalledDaws()) {
    case InstalledDaws::proToolsOnly:
        states->setProtoolsSet(true);
        break;
    case InstalledDaws::logicOnly:
        states->setProtoolsSet(false);
        break;
    // With both or neither installed the folders don't settle the choice, so the value already in
    // the state stays.
    case InstalledDaws::both:
    case InstalledDaws::none:
        break;
    }
}

QCoro::Task<ProToolsSessionInfo> getProToolsSessionInfo(DawServices services) {
    ProToolsSessionInfo info;
    PtslClient client(services.ptslAddress, services.clock);
    // Declared after `client`, so it is destroyed first and closes the channel before the client
    // goes away, also on a throw or a cancellation.
    const ClosesClient closes{client};
    try {
        co_await client.connect(services.ptslRegisterLimit);
        const PtslSessionInfo texts = co_await client.getSessionInfo();
        // Stored field by field, so a throw part of the way keeps the ones before it. A failed
        // connect or read comes before the first assignment and leaves `info` empty.
        info.sessionName = texts.sessionName;
        info.sessionPath = texts.sessionPath;
        info.sampleRate = ptslSampleRateValue(texts.sampleRate);
        info.bitDepth = ptslBitDepthValue(texts.bitDepth);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error getting the Pro Tools session info: "_s + errorText(error));
    }
    co_return info;
}

QString logicWindowTitleScript(LogicTitleScript kind) {
    // The two kinds differ only in this line and in the step name: one shows the dialog, the other
    // logs the marker that readLogicTitleQuietly looks for.
    const QString localized = kind == LogicTitleScript::withEnglishDialog
                                  ? englishDialogLine()
                                  : u"log "_s + appleScriptString(QString::fromLatin1(logicNotEnglishMarker));
    const QString step = kind == LogicTitleScript::withEnglishDialog ? u"logicWindowTitle"_s
                                                                     : u"logicWindowTitleQuiet"_s;
    // The title is tried first; the Spanish, French and German window titles are looked for only
    // when no "- Tracks" window can be read. "execution error" is logged last in that branch,
    // whichever language it was, because the callers tell a failed read by it. A quiet run on a
    // Spanish Logic so logs two lines: the marker, then "execution error".
    return u"-- kavrin:"_s + step +
           u"\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Logic Pro\"\n"
           "\t\ttry\n"
           "\t\t\tlog (title of (first window whose title contains \"- Tracks\") as text)\n"
           "\t\ton error\n"
           "\t\t\tif (exists (first window whose title contains \"- Pistas\")) or "
           "(exists (first window whose title contains \"- Pistes\")) or "
           "(exists (first window whose title contains \"- Spuren\")) then\n"
           "\t\t\t\t"_s +
           localized +
           u"\n"
           "\t\t\tend if\n"
           "\t\t\tlog \"execution error\"\n"
           "\t\tend try\n"
           "\tend tell\n"
           "end tell\n"_s;
}

QCoro::Task<QString> getLogicSessionName(DawServices services) {
    try {
        const ProcessResult result =
            co_await services.logicRunner().runLogicScript(logicWindowTitleScript(LogicTitleScript::withEnglishDialog));
        co_return projectNameOf(result.stdErr);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error reading Logic's window title: "_s + errorText(error));
        co_return QString();
    }
}

QCoro::Task<bool> setLogicSessionName(ProviderContainer &ref) {
    const auto services = ref.read(dawServicesProvider);
    const auto sessionInfo = ref.read(sessionInfoProvider);
    const QString name = co_await getLogicSessionName(*services);
    // An empty name means that no project could be read, and the session name stored before stays.
    if (name.isEmpty()) {
        co_return false;
    }
    sessionInfo->setSessionName(name);
    co_return true;
}

QCoro::Task<bool> setLogicProSessionInfo(ProviderContainer &ref) {
    const auto services = ref.read(dawServicesProvider);
    co_return co_await setLogicProSessionInfoNew(*services, ref.read(sessionInfoProvider));
}

QCoro::Task<bool> setLogicProSessionInfoNew(DawServices services, std::shared_ptr<SessionInfoNotifier> sessionInfo) {
    // Not caught here: a script that can't be run ends in an exception for the caller, and the
    // session isn't marked as closed because of it.
    const ProcessResult result =
        co_await services.logicRunner().runLogicScript(logicWindowTitleScript(LogicTitleScript::withEnglishDialog));
    // The full script logs either the title or "execution error" as its first line, so the lines
    // after it don't matter.
    if (hasExecutionError(firstLineOf(result.stdErr))) {
        sessionInfo->setSessionName(QString::fromLatin1(logicClosedMarker));
        co_return false;
    }
    co_return true;
}

QCoro::Task<LogicTitleRead> readLogicTitleQuietly(DawServices services) {
    // Two limits apply: pgrepLimit to the lookup of the Logic process, titleScriptLimit to the
    // script itself. This keeps a poll from hanging on either.
    const LogicScriptRunner runner = services.logicRunner().withLookupKillLimit(services.pgrepLimit);
    try {
        const std::optional<ProcessResult> result = co_await runner.runLogicScriptBounded(
            logicWindowTitleScript(LogicTitleScript::quiet), services.titleScriptLimit);
        // No result gives an empty name with notEnglish false, so a killed run doesn't lead to the
        // language dialog.
        if (!result) {
            co_return LogicTitleRead{};
        }
        // Both fields come from the same output. The marker followed by "execution error" gives an
        // empty name and notEnglish true; "Song - Tracks" gives "Song" and false.
        co_return LogicTitleRead{.name = projectNameOf(result->stdErr),
                                 .notEnglish = result->stdErr.contains(QLatin1String(logicNotEnglishMarker))};
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error reading Logic's window title: "_s + errorText(error));
        co_return LogicTitleRead{};
    }
}

QCoro::Task<> showLogicEnglishDialog(DawServices services) {
    try {
        // No limit is passed, as the script waits for the user to press OK.
        co_await AppleScriptRunner(services.processes).runScript(logicEnglishDialogScript());
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error showing the Logic language dialog: "_s + errorText(error));
    }
}

QCoro::Task<> newLogicSession(DawServices services) {
    ProcessRunner &processes = services.processes;
    // The second edition is tried only when the first didn't open, and its result isn't looked at:
    // the script below is sent in either case.
    if (!co_await openApplication(processes, u"Logic Pro"_s)) {
        co_await openApplication(processes, u"Logic Pro Creator Studio"_s);
    }
    try {
        co_await services.logicRunner().runLogicScript(newLogicProjectScript());
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error asking Logic for a new project: "_s + errorText(error));
    }
}

QString sessionInfoText(const ProToolsSessionInfo &info) {
    // Absent fields are left out with their labels, so a session with nothing read gives "{}".
    QStringList entries;
    if (info.sessionName) {
        entries << u"session_name: "_s + *info.sessionName;
    }
    if (info.sessionPath) {
        entries << u"session_path: "_s + *info.sessionPath;
    }
    if (info.sampleRate) {
        entries << u"sample_rate: "_s + QString::number(*info.sampleRate);
    }
    if (info.bitDepth) {
        entries << u"bit_depth: "_s + QString::number(*info.bitDepth);
    }
    return u"{"_s + entries.join(u", "_s) + u"}"_s;
}

} // namespace kavrin
