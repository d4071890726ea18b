/*
 * Takes a chooser tile from a file picked or a DAW asked for a new session to the stored session
 * info. The open flows hand the picked path to `open`; the create flows drive the DAW through
 * scripts. Most then poll, with a retry delay from the services' clock, until a read fills the
 * session notifier, and finish by closing the chooser and bringing the app to the front. Flows
 * with a deadline show a time-out notice instead of waiting on. Each member flow keeps a shared
 * pointer to the model, because the chooser may be gone before the flow resumes.
 */
#include "features/session/internal/session_flows.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_detection.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "engines/repositories/local_server_repository.h"
#include "features/session/session_dialogs.h"
#include "models/local_server/session_answers.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"

#include <QDir>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<DawServices> servicesOf(ProviderContainer &providers) {
    return providers.read(dawServicesProvider);
}

// Standard error comes before standard output, and an output of nothing but whitespace is skipped.
void logOutputs(const ProcessResult &result) {
    for (const QString &output : {result.stdErr, result.stdOut}) {
        if (!output.trimmed().isEmpty()) {
            logDebug(output.trimmed());
        }
    }
}

// `open` with the path as its one argument, never through a shell. A path that isn't absolute
// could be read as an option, so it is refused. What `open` answers is only logged.
QCoro::Task<> openPath(ProcessRunner &processes, QString path) {
    if (!QDir::isAbsolutePath(path)) {
        logDebug(u"Not opening a path that is not absolute: "_s + path);
        co_return;
    }
    try {
        const std::optional<ProcessResult> result =
            co_await processes.run(ProcessRequest{.program = u"open"_s, .args = {path}});
        if (result) {
            logOutputs(*result);
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"open failed: "_s + errorText(error));
    }
}

// Stores the read in order and stops at the first value missing; true when all four were stored.
bool storeInOrder(const ProToolsSessionInfo &info, SessionInfoNotifier &session) {
    if (!info.sessionName) {
        return false;
    }
    session.setSessionName(*info.sessionName);
    if (!info.sessionPath) {
        return false;
    }
    session.setSessionPath(*info.sessionPath);
    if (!info.sampleRate) {
        return false;
    }
    session.setSessionSampleRate(*info.sampleRate);
    if (!info.bitDepth) {
        return false;
    }
    session.setSessionBitDepth(*info.bitDepth);
    return true;
}

// One /session_name request; true once it named a session, which is then stored.
QCoro::Task<bool> readLocalServerSession(const DawServices &services, SessionInfoNotifier &session) {
    const std::unique_ptr<LocalServerApi> server =
        services.makeLocalServer(HttpBounds{.connect = kSessionNameLimit, .receive = kSessionNameLimit});
    const HttpResponse response = co_await server->get(u"/session_name"_s);
    logDebug(QString::fromUtf8(response.body));
    const auto read = SessionNameAnswer::fromJson(response.data).session;
    if (!read) {
        co_return false;
    }
    session.setSessionName(read->name);
    session.setSessionPath(read->path);
    session.setSessionSampleRate(read->sampleRate);
    session.setSessionBitDepth(read->bitDepth);
    co_return true;
}

// Brings up Pro Tools' own new-session dialog. Pro Tools that doesn't run is started, whatever
// name is stored: a script for a missing process would do nothing and the wait would never end.
// Gives the path of the session open before (empty for none): until Pro Tools has closed it, a
// read still names it, and it is not the new one.
QCoro::Task<QString> startProToolsNewSession(ProviderContainer &providers) {
    const auto services = servicesOf(providers);
    const auto stored = providers.read(sessionInfoProvider);
    const QString name = stored->sessionName;
    logDebug(u"here {"_s + name + u"}"_s);
    const bool running = co_await proToolsRunning(providers);
    // The closed marker is stored in the place of a name, so a name that isn't empty is not yet
    // proof of a session.
    const bool sessionStored = !name.isEmpty() && name != QLatin1String(proToolsClosedMarker);
    QString before;
    if (running) {
        // The poll's last read may be seconds old, or not made yet.
        const ProToolsSessionInfo shown = co_await getProToolsSessionInfo(*services);
        // A read without a path falls back to the stored path, but just when a session is stored.
        // If neither gives one, `before` stays empty and namesAnotherSession accepts whatever is
        // read next.
        before = shown.sessionPath.value_or(sessionStored ? stored->sessionPath : QString());
    }
    const auto scripts = ProToolsUiScripts::create(services->processes, services->clock, services->executablePath);
    // Closing needs both a running Pro Tools and a stored session. In the other cases `open -a`
    // starts the app, or brings it forward if it already runs, before the new-session script needs
    // it.
    if (running && sessionStored) {
        co_await scripts->closeSession();
    } else {
        const std::optional<ProcessResult> result =
            co_await services->processes.run(ProcessRequest{.program = u"open"_s, .args = {u"-a"_s, u"Pro Tools"_s}});
        if (result) {
            logOutputs(*result);
        }
    }
    co_await scripts->newSession();
    co_return before;
}

// Whether a read names a session other than the one open before the new one was asked for.
bool namesAnotherSession(const ProToolsSessionInfo &info, const QString &before) {
    if (before.isEmpty() || !info.sessionPath || *info.sessionPath != before) {
        return true;
    }
    logDebug(u"The session open before is still open: "_s + before);
    return false;
}

// The name follows the `protoolsSet` flag, not the kind of file that was picked.
QString installedDawName(ProviderContainer &providers) {
    return dawDisplayName(providers.read(utilityStatesProvider)->protoolsSet ? Daw::protools : Daw::logicpro);
}

} // namespace

// Waits without a limit for a Logic Pro project window, stores its name, then the rest of the
// project's info. The loading flag is cleared however it ends.
QCoro::Task<> SessionChooserModel::waitForLogicProject(bool logSessionName) {
    // The coroutine frame holds this copy, so the members stay valid after each suspension even if
    // the chooser has dropped its own reference.
    const auto self = shared_from_this();
    ProviderContainer &providers = needs_.providers;
    const auto services = servicesOf(needs_.providers);
    const auto session = providers.read(sessionInfoProvider);
    try {
        while (true) {
            if (logSessionName) {
                logDebug(u"session aneme "_s + session->sessionName);
            }
            // False means no project name could be stored yet, and the loop tries again after the
            // delay. Without a limit, the loop ends on success or on an exception, such as being
            // called off.
            if (co_await setLogicSessionName(providers)) {
                break;
            }
            co_await services->clock.delay(kLogicRetry);
        }
        co_await setLogicProSessionInfo(providers);
    } catch (...) {
        session->setLoading(false);
        throw;
    }
    session->setLoading(false);
}

// The case of the extension doesn't matter: "/Songs/Demo.LOGICX" is a Logic Pro project,
// "/Songs/Demo.ptx" is not.
bool isLogicProject(const QString &path) { return path.toLower().endsWith(u".logicx"_s); }

// Opens the file without waiting for its session to be read. A cancelled pick leaves the chooser
// up and just brings the app back to the front.
QCoro::Task<> SessionChooserModel::openGeneral() {
    const auto self = shared_from_this();
    const std::optional<QString> picked = co_await pickSession(kSessionExtensions);
    if (picked) {
        co_await openPath(servicesOf(needs_.providers)->processes, *picked);
        needs_.providers.read(sessionInfoProvider)->setLoading(false);
        closeChooser();
    }
    co_await focusApp();
}

QCoro::Task<> SessionChooserModel::openNoDaw() {
    const auto self = shared_from_this();
    const std::optional<QString> picked = co_await pickSession(kSessionExtensions);
    if (picked) {
        co_await openPath(servicesOf(needs_.providers)->processes, *picked);
        if (isLogicProject(*picked)) {
            needs_.providers.read(sessionInfoProvider)->setLoading(true);
            // Started in the scope and not awaited, so the chooser closes at once while the
            // unlimited wait goes on and clears the loading flag itself.
            scope_.start(waitForLogicProject(false));
        } else if (needs_.providers.read(utilityStatesProvider)->protoolsSet && isOpen()) {
            confirmSessionBeside();
        }
        closeChooser();
    }
    co_await focusApp();
}

QCoro::Task<> SessionChooserModel::openLogicProChooser() {
    const auto self = shared_from_this();
    const std::optional<QString> picked = co_await pickSession(kLogicChooserExtensions);
    if (picked) {
        const auto session = needs_.providers.read(sessionInfoProvider);
        if (isLogicProject(*picked)) {
            session->setLoading(true);
            co_await openPath(servicesOf(needs_.providers)->processes, *picked);
            // Awaited here, unlike in openNoDaw, so the chooser stays up until the project's name
            // and info have been read.
            co_await waitForLogicProject(false);
        } else {
            co_await openPath(servicesOf(needs_.providers)->processes, *picked);
            session->setLoading(false);
        }
        closeChooser();
    }
    co_await focusApp();
}

QCoro::Task<> SessionChooserModel::openAndWaitForLocalServer() {
    const auto self = shared_from_this();
    const std::optional<QString> picked = co_await pickSession(kSessionExtensions);
    if (!picked) {
        co_return;
    }
    const auto services = servicesOf(needs_.providers);
    // Checked before the file is opened, so a run without the local server fails before any DAW is
    // started.
    if (!services->makeLocalServer) {
        throw StateError(u"The local server is not available in this run"_s);
    }
    co_await openPath(services->processes, *picked);
    if (!isLogicProject(*picked) && isOpen()) {
        confirmSessionBeside();
    }
    const auto session = needs_.providers.read(sessionInfoProvider);
    Clock &clock = services->clock;
    const QDateTime deadline = clock.now().addMSecs(std::chrono::milliseconds(kSessionDeadline).count());
    bool found = false;
    // The deadline is tested between attempts, so a request begun just before it may still finish
    // later and count as found.
    while (clock.now() < deadline) {
        try {
            found = co_await readLocalServerSession(*services, *session);
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(u"error"_s);
            logDebug(errorText(error));
        }
        if (found) {
            break;
        }
        co_await clock.delay(kProToolsRetry);
    }
    co_await focusApp();
    // Closed before the notice, which completes when the user dismisses it; the chooser would
    // otherwise stay up behind it.
    closeChooser();
    if (!found) {
        co_await showTimeout(installedDawName(needs_.providers));
    }
}

QCoro::Task<> SessionChooserModel::createProToolsNoLimit() {
    const auto self = shared_from_this();
    const QString before = co_await startProToolsNewSession(needs_.providers);
    const auto services = servicesOf(needs_.providers);
    const auto session = needs_.providers.read(sessionInfoProvider);
    while (true) {
        logDebug(u"looping"_s);
        const ProToolsSessionInfo info = co_await getProToolsSessionInfo(*services);
        // The order matters: the old session must be ruled out first, because storeInOrder writes
        // to the stores even when it returns false.
        if (namesAnotherSession(info, before) && storeInOrder(info, *session)) {
            break;
        }
        logDebug(u"error"_s);
        co_await services->clock.delay(kProToolsRetry);
    }
    if (isOpen()) {
        co_await confirmSession(true);
    }
    co_await focusApp();
    closeChooser();
}

QCoro::Task<> SessionChooserModel::createProToolsWithDeadline() {
    const auto self = shared_from_this();
    const QString before = co_await startProToolsNewSession(needs_.providers);
    const auto services = servicesOf(needs_.providers);
    const auto session = needs_.providers.read(sessionInfoProvider);
    Clock &clock = services->clock;
    // Counted from here, after the new-session script has finished, so the time spent starting Pro
    // Tools or closing the old session doesn't use up the limit.
    const QDateTime deadline = clock.now().addMSecs(std::chrono::milliseconds(kSessionDeadline).count());
    while (clock.now() < deadline) {
        const ProToolsSessionInfo info = co_await getProToolsSessionInfo(*services);
        // A read without a name is retried quietly; one that names a new session but lacks another
        // value is logged as an error and then retried.
        if (info.sessionName && namesAnotherSession(info, before)) {
            if (storeInOrder(info, *session)) {
                if (isOpen()) {
                    co_await confirmSession(true);
                }
                co_await focusApp();
                closeChooser();
                co_return;
            }
            logDebug(u"error"_s);
        }
        co_await clock.delay(kProToolsRetry);
    }
    closeChooser();
    co_await showTimeout(u"Pro Tools"_s);
}

QCoro::Task<> SessionChooserModel::createLogicProNoLimit(bool logSessionName) {
    const auto self = shared_from_this();
    const auto session = needs_.providers.read(sessionInfoProvider);
    session->setLoading(true);
    // This covers just the script that asks for the project; from then on waitForLogicProject
    // clears the loading flag on its own.
    try {
        co_await newLogicSession(*servicesOf(needs_.providers));
    } catch (...) {
        session->setLoading(false);
        throw;
    }
    co_await waitForLogicProject(logSessionName);
    co_await focusApp();
    closeChooser();
}

QCoro::Task<> SessionChooserModel::createLogicProWithDeadline() {
    const auto self = shared_from_this();
    const auto services = servicesOf(needs_.providers);
    const auto session = needs_.providers.read(sessionInfoProvider);
    Clock &clock = services->clock;
    session->setLoading(true);
    bool found = false;
    try {
        co_await newLogicSession(*services);
        const QDateTime deadline = clock.now().addMSecs(std::chrono::milliseconds(kSessionDeadline).count());
        while (clock.now() < deadline) {
            // One call both looks for the new project and stores its info, and true ends the
            // polling. The deadline above starts after newLogicSession returns.
            if (co_await setLogicProSessionInfoNew(*services, session)) {
                found = true;
                break;
            }
            co_await clock.delay(kLogicRetry);
        }
    } catch (...) {
        session->setLoading(false);
        throw;
    }
    // Cleared before either ending, so the app doesn't show as loading while the time-out notice
    // waits to be dismissed.
    session->setLoading(false);
    if (found) {
        co_await focusApp();
        closeChooser();
        co_return;
    }
    closeChooser();
    co_await showTimeout(u"Logic Pro"_s);
}

} // namespace kavrin
