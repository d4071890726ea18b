/*
 * Keeps the app's stores in step with whichever DAW is running. An endless loop runs a pass,
 * pauses, and holds the poll itself only during the pass. Each pass first detects the running DAW,
 * then branches to the handler for Logic Pro, Pro Tools, both or none. Pro Tools readings go
 * through a pure decision function and then a separate store writer, with the miss count carried
 * from pass to pass. The DAW reads are awaited through a wrapper that checks the container is
 * still there, because the poll holds it only by reference.
 */
#include "engines/daw/session_poll.h"

#include "base/async/clock.h"
#include "base/async/detached.h"
#include "engines/daw/daw_detection.h"
#include "base/async/errors.h"
#include "base/async/task_scope.h"
#include "engines/daw/session_setup.h"
#include "base/utils/log.h"
#include "base/utils/named_logger.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"

#include <QStringList>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Built on first use, so it doesn't depend on the order in which static objects of other
// translation units are set up.
const Logger &pollLogger() {
    static const Logger logger(u"PerpetualCheckProtools"_s);
    return logger;
}

const QString proToolsName = u"Pro Tools"_s;

} // namespace

// The result starts out blank on each call, so any reading with Pro Tools running brings the miss
// count back to 0, even when its session info turns out to be incomplete.
ProToolsPollResult evaluateProToolsPoll(bool isBatchRecalling, int missCount, const QString &sessionPathForCheck,
                                        bool running, const ProToolsSessionInfo &sessionInfo) {
    ProToolsPollResult result;
    if (!running) {
        result.missCount = missCount + 1;
        // One or two misses may be a passing gap, so the name stays. Starting from 0, three misses
        // in a row give 1, 2, 3, and the third puts the closed marker in place of the name; a
        // fourth gives 4 and writes it again. The path fields stay absent, so the last known path
        // survives for the next comparison.
        if (result.missCount >= 3) {
            result.sessionName = QString::fromLatin1(proToolsClosedMarker);
        }
        return result;
    }
    // Pro Tools runs but gave no full reading: a name without a path, say, is dropped as a whole,
    // and the store keeps its last session.
    if (!sessionInfo.sessionName || !sessionInfo.sessionPath || sessionInfo.sessionPath->isEmpty()) {
        return result;
    }
    const QString &path = *sessionInfo.sessionPath;
    result.sessionName = sessionInfo.sessionName;
    result.sessionPath = path;
    result.sessionPathForCheck = path;
    result.sampleRate = sessionInfo.sampleRate;
    result.bitDepth = sessionInfo.bitDepth;
    // With "/a/x.ptx" remembered, reading "/a/y.ptx" is a change; with nothing remembered, the
    // first path is not. During a batch recall no change is reported, yet the remembered path
    // still moves on above, so the same switch isn't reported after the recall either.
    result.pathChanged = !isBatchRecalling && !sessionPathForCheck.isEmpty() && path != sessionPathForCheck;
    return result;
}

void applyProToolsPollResult(SessionInfoNotifier &sessionInfo, const ProToolsPollResult &result) {
    // The flag is only raised here: a result without a change leaves an earlier flag standing. It
    // is raised before the path is written, so listeners to this first notification still find the
    // old path in the store.
    if (result.pathChanged) {
        sessionInfo.setChangedSession(true);
        logDebug(u"DEBUG SESSION CHANGE: real session path change detected"_s);
    }
    if (result.sessionPathForCheck) {
        sessionInfo.setSessionPathForCheck(*result.sessionPathForCheck);
    }
    if (result.sessionName) {
        sessionInfo.setSessionName(*result.sessionName);
    }
    if (result.sessionPath) {
        sessionInfo.setSessionPath(*result.sessionPath);
    }
    if (result.sampleRate) {
        sessionInfo.setSessionSampleRate(*result.sampleRate);
    }
    if (result.bitDepth) {
        sessionInfo.setSessionBitDepth(*result.bitDepth);
    }
}

std::shared_ptr<SessionPoll> SessionPoll::create(ProviderContainer &providers) {
    // Made is private, so only the class can name the argument the public constructor needs. That
    // makes shared ownership the rule, which the loop relies on for its weak pointer and runPass
    // for its shared one.
    return std::make_shared<SessionPoll>(Made{}, providers);
}

SessionPoll::SessionPoll(Made, ProviderContainer &providers)
    : providers_(providers), containerAlive_(providers.lifetime()) {}

// Awaits a step, then fails with CancelledError if the container went meanwhile, which stops the
// pass before it touches a dead store. The check holds its own copy of the weak pointer and so
// doesn't reach into the poll.
template<typename T>
QCoro::Task<T> SessionPoll::whileContainerLives(QCoro::Task<T> step) const {
    return awaitThenCheck(std::move(step), [alive = containerAlive_] {
        if (alive.expired()) {
            throw CancelledError("The session poll's stores went.");
        }
    });
}

// Can run while the loop is pausing, since the loop then holds no strong pointer. Failing the wait
// wakes it at once instead of after the rest of the 5 s.
SessionPoll::~SessionPoll() {
    nextPass_.setException(std::make_exception_ptr(CancelledError(u"The session poll was closed."_s)));
}

QCoro::Task<> SessionPoll::perpetualCheckProtools(CancellationToken stop) {
    // The flag is never reset, so a poll whose loop has ended can't be started again.
    if (started_) {
        co_return;
    }
    started_ = true;
    // Only a pass holds the poll; between passes it may go, and the loop then ends.
    const std::weak_ptr<SessionPoll> weak = weak_from_this();
    for (;;) {
        // Both are declared outside the block because the pause needs them after the strong
        // pointer has been let go.
        Clock *clock = nullptr;
        OneShot<void> nextPass;
        {
            const auto self = weak.lock();
            if (!self || self->containerAlive_.expired()) {
                co_return;
            }
            try {
                co_await self->runPass();
            } catch (const CancelledError &) {
                // Called off mid-pass: the loop's end, and nothing more is written.
                co_return;
            }
            // runPass also returns normally after logging a failure, so the container is checked
            // once more before the clock is read from it.
            if (self->containerAlive_.expired()) {
                co_return;
            }
            clock = &self->providers_.read(dawServicesProvider)->clock;
            self->nextPass_ = nextPass;
        }
        // A limit of its own, so that closing the poll ends the wait at once, and the pause with it.
        const TimeLimit pause(*clock, passInterval, [nextPass]() mutable { nextPass.setValue(); });
        // The token is looked at only here, so a stop during a pass lets that pass finish first.
        // The registration has to stay in scope for the whole wait.
        const CancellationRegistration stopped = nextPass.failOnCancellation(stop, "The app ended the session poll.");
        try {
            co_await nextPass.wait();
        } catch (const CancelledError &) {
            // The poll's owner went: the loop's end, not a failure.
            co_return;
        }
    }
}

// The strong pointer keeps the poll alive across the waits, also when a pass is run without the
// loop.
QCoro::Task<> SessionPoll::runPass() {
    const auto self = shared_from_this();
    try {
        co_await pass();
    } catch (...) {
        // A cancellation has to get past the logging, or the loop would take it for an ordinary
        // failure and go on.
        if (isCancellation(std::current_exception())) {
            throw;
        }
        pollLogger().warning(u"perpetual loop iteration error: "_s + errorText(std::current_exception()));
    }
}

QCoro::Task<> SessionPoll::pass() {
    // Held for the whole pass, because the handlers only get a reference to the services.
    const auto services = providers_.read(dawServicesProvider);
    const auto utility = providers_.read(utilityStatesProvider);
    // A failed detection stores nothing; acting on the last stored code would poll a DAW that
    // may be gone, so the pass does nothing.
    if (!co_await whileContainerLives(getRunningDaw(providers_))) {
        co_return;
    }
    // A copy, so the branch taken rests on one value. An empty one equals none of the cases, and
    // the pass then does nothing.
    const std::optional<RunningDaw> daw = utility->daw;
    if (daw == RunningDaw::logic) {
        co_await logicPass(*services);
    } else if (daw == RunningDaw::proTools) {
        co_await proToolsPass(*services);
    } else if (daw == RunningDaw::none) {
        applyNotRunning();
    } else if (daw == RunningDaw::both) {
        co_await allPass(*services);
    }
}

QCoro::Task<> SessionPoll::logicPass(const DawServices &services) {
    const auto utility = providers_.read(utilityStatesProvider);
    const auto sessionInfo = providers_.read(sessionInfoProvider);
    utility->setDawSession(Daw::logicpro);
    const LogicTitleRead title = co_await whileContainerLives(readLogicTitleQuietly(services));
    // A closed project would otherwise leave its name on screen.
    sessionInfo->setSessionName(title.name.isEmpty() ? QString::fromLatin1(logicClosedMarker) : title.name);
    if (title.notEnglish) {
        showLogicEnglishDialogOnce(services);
    }
    // Misses must be consecutive: after two misses and a Logic Pro pass, the next miss counts as
    // 1, not 3.
    missCount_ = 0;
}

QCoro::Task<> SessionPoll::proToolsPass(const DawServices &services) {
    const auto utility = providers_.read(utilityStatesProvider);
    const auto sessionInfo = providers_.read(sessionInfoProvider);
    std::optional<ProcessResult> pgrep;
    // A failed check is parked here so that the DAW is still set at the end, while the miss count
    // and the session info stay untouched.
    std::exception_ptr pgrepFailure;
    try {
        pgrep = co_await whileContainerLives(services.processes.run(
            ProcessRequest{u"pgrep"_s, {proToolsName}, {}, services.pgrepLimit, LimitKind::Kill}));
        if (!pgrep) {
            // A hung pgrep says nothing about Pro Tools: no miss is counted.
            throw TimeoutError(processTimeoutText(u"pgrep"_s, services.pgrepLimit));
        }
    } catch (...) {
        if (isCancellation(std::current_exception())) {
            throw;
        }
        pgrepFailure = std::current_exception();
    }
    if (pgrepFailure) {
        pollLogger().warning(u"Error checking Pro Tools process: "_s + errorText(pgrepFailure));
    } else {
        pollLogger().info(u"Pro Tools is running: "_s + pgrep->stdOut);
        // pgrep prints the ids of matching processes and nothing when there are none, so blank
        // output means not running. The exit code isn't consulted.
        const bool running = !pgrep->stdOut.trimmed().isEmpty();
        ProToolsSessionInfo info;
        if (running) {
            try {
                info = co_await whileContainerLives(getProToolsSessionInfo(services));
            } catch (...) {
                if (isCancellation(std::current_exception())) {
                    throw;
                }
                pollLogger().warning(u"Error fetching session name: "_s + errorText(std::current_exception()));
                // An empty reading with Pro Tools running changes nothing in the store and clears
                // the misses.
                info = {};
            }
        }
        const ProToolsPollResult result = evaluateProToolsPoll(
            sessionInfo->isBatchRecalling, missCount_, sessionInfo->sessionPathForCheck, running, info);
        applyProToolsPollResult(*sessionInfo, result);
        missCount_ = result.missCount;
    }
    utility->setDawSession(Daw::protools);
}

// Counts one miss. With running false the empty session info isn't looked at, so the closed marker
// is all this can write to the store.
void SessionPoll::applyNotRunning() {
    const auto sessionInfo = providers_.read(sessionInfoProvider);
    const ProToolsPollResult result =
        evaluateProToolsPoll(sessionInfo->isBatchRecalling, missCount_, sessionInfo->sessionPathForCheck, false, {});
    applyProToolsPollResult(*sessionInfo, result);
    missCount_ = result.missCount;
}

// Both DAWs run, so the one with something open is chosen. If both have something open, the
// selection, the names and the miss count stay as they are; if neither has, it counts as a miss.
QCoro::Task<> SessionPoll::allPass(const DawServices &services) {
    const auto utility = providers_.read(utilityStatesProvider);
    const auto sessionInfo = providers_.read(sessionInfoProvider);
    QString logicProject;
    QString proToolsSession;
    ProToolsSessionInfo info;
    // What was read before a failure still counts: if the Logic Pro title came back and the Pro
    // Tools read then failed, the choice below falls on Logic Pro.
    try {
        const LogicTitleRead title = co_await whileContainerLives(readLogicTitleQuietly(services));
        logicProject = title.name;
        if (title.notEnglish) {
            showLogicEnglishDialogOnce(services);
        }
        info = co_await whileContainerLives(getProToolsSessionInfo(services));
        proToolsSession = info.sessionName.value_or(QString());
        logDebug(u"ppt: "_s + sessionInfoText(info));
    } catch (...) {
        if (isCancellation(std::current_exception())) {
            throw;
        }
        logDebug(errorText(std::current_exception()));
    }

    const bool proToolsHasSession = !proToolsSession.isEmpty();
    const bool logicHasProject = !logicProject.isEmpty();
    if (proToolsHasSession && !logicHasProject) {
        utility->setDawSession(Daw::protools);
        // Bounded: the session may close while both DAWs run, and the app bar would wait on it.
        co_await whileContainerLives(setSession(providers_, sessionPollSetLimit));
        missCount_ = 0;
    } else if (logicHasProject && !proToolsHasSession) {
        utility->setDawSession(Daw::logicpro);
        // The name was just read; running the title script again could bring up its dialog.
        sessionInfo->setSessionName(logicProject);
        missCount_ = 0;
    } else if (!logicHasProject && !proToolsHasSession) {
        applyNotRunning();
    }
}

void SessionPoll::showLogicEnglishDialogOnce(const DawServices &services) {
    if (englishDialogShown_) {
        return;
    }
    // Set before the dialog starts, so a pass that runs while it is still open doesn't bring up a
    // second one.
    englishDialogShown_ = true;
    startDetached(showLogicEnglishDialog(services));
}

const Provider<SessionPoll> sessionPollProvider(
    "sessionPollProvider", [](ProviderContainer &providers) { return SessionPoll::create(providers); });

void startSessionPoll(ProviderContainer &providers) {
    startDetached(providers.read(sessionPollProvider)->perpetualCheckProtools(detachedWorkToken()));
}

} // namespace kavrin
