/*
 * Opens a session in Pro Tools or Logic Pro and holds the caller until the DAW answers or the wait
 * runs out. The overload taking a container builds the seams and passes them to the other, which
 * picks the path for the DAW. Each path closes what is open, opens the session, pauses and enters
 * one shared loop, except that some Pro Tools versions only need the opening. A pass of that loop
 * lists the windows, runs the scripts that close blocking ones and then asks the DAW's readiness
 * test.
 */
#include "engines/daw/batch_boucer.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/windows_to_close.h"
#include "engines/repositories/ptsl_api_provider.h"
#include "engines/services/applescript_runner.h"
#include "engines/services/system_info.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// One DAW's side of the waiting loop.
struct WaitLoop {
    Daw daw;
    QString dawName;
    // Upper bound on passes. A pass has at most 3 s plus 0.5 s of fixed waits, so 60 passes add up
    // to 210 s at most, besides the time scripts and probes take.
    int passes;
    // Called repeatedly with the loop's own WindowsToClose; each call must give a new task.
    std::function<QCoro::Task<bool>(WindowsToClose &windowsToClose)> ready;
};

// Names are compared whole and case-sensitively, so a window whose title merely contains a table
// name doesn't count.
bool listsBlockingWindow(const QStringList &windows, const std::vector<BlockingWindow> &table) {
    for (const BlockingWindow &entry : table) {
        if (windows.contains(entry.name)) {
            return true;
        }
    }
    return false;
}

// One pass after the window list was read and printed. False when the no-window limit ended the
// wait; the pass then doesn't count.
QCoro::Task<bool> runPass(const BatchBoucerSeams &seams, WindowsToClose &windowsToClose, const WaitLoop &loop,
                          const QStringList &windows, int &noWindowCount, bool &ready) {
    const std::vector<BlockingWindow> &table = windowsToClose.blockingWindows[loop.daw];
    bool dismissed = false;
    // Goes through the whole table against the list read before the pass, so several dialogs can
    // be dismissed in one pass, in table order. A dialog that appears meanwhile is left for the
    // next pass.
    for (const BlockingWindow &entry : table) {
        if (!windows.contains(entry.name)) {
            continue;
        }
        printLine(u"Closing window: "_s + entry.name);
        co_await AppleScriptRunner(seams.processes).runScript(entry.script);
        // Only a dismissal resets the count. Passes that find harmless windows leave it alone, so
        // three empty passes, one with a harmless window and two more empty ones reach the limit
        // of 5.
        noWindowCount = 0;
        dismissed = true;
    }
    if (dismissed) {
        printLine(u"Window closed, waiting for potential cascading windows..."_s);
        co_await seams.clock.delay(BatchBoucer::afterDismissing);
    } else if (windows.isEmpty()) {
        ++noWindowCount;
        printLine(u"No windows found (count: %1/%2), waiting for windows to appear..."_s.arg(noWindowCount).arg(
            BatchBoucer::noWindowLimit));
        if (noWindowCount >= BatchBoucer::noWindowLimit) {
            printLine(u"Waited long enough with no windows, checking if "_s + loop.dawName + u" is ready..."_s);
            // Leaves before the readiness test, so `ready` keeps its earlier value. The first four
            // empty passes wait a second each; the fifth ends here.
            co_return false;
        }
        co_await seams.clock.delay(BatchBoucer::betweenPasses);
    } else {
        printLine(u"Found windows but none are blocking: "_s + windowListText(windows));
        co_await seams.clock.delay(BatchBoucer::betweenPasses);
    }
    // Asked after a dismissal too, since closing the dialog may be all the DAW was waiting for.
    ready = co_await loop.ready(windowsToClose);
    if (ready) {
        // A dialog can come up just after the DAW first answers. The pause and the freshly read
        // list catch it, and clearing `ready` sends the loop round again to dismiss it.
        co_await seams.clock.delay(BatchBoucer::readyRecheck);
        if (listsBlockingWindow(co_await windowsToClose.getOpenedWindows(loop.daw), table)) {
            printLine(loop.dawName + u" ready but still has blocking windows, continuing..."_s);
            ready = false;
        }
    }
    co_return true;
}

void printOutcome(const WaitLoop &loop, int completedPasses) {
    if (completedPasses >= loop.passes) {
        printLine(u"Timeout reached while waiting for "_s + loop.dawName + u" to be ready"_s);
    } else {
        printLine(loop.dawName + u" is ready after %1 attempts"_s.arg(completedPasses));
    }
}

QString attemptText(int pass, const QStringList &windows) {
    return u"Attempt %1 - Currently opened windows: "_s.arg(pass) + windowListText(windows);
}

// The passes after opening, until the DAW is ready or the passes run out. Logic Pro ends the wait
// early, without the summary and the last wait, once it is ready with no dialog listed.
QCoro::Task<> waitUntilReady(const BatchBoucerSeams &seams, const WaitLoop &loop) {
    WindowsToClose windowsToClose(seams.processes);
    // A DAW that is ready at once skips the loop, and with it the dismissing of dialogs, but still
    // gets the summary and the last wait.
    bool ready = co_await loop.ready(windowsToClose);
    int noWindowCount = 0;
    int completedPasses = 0;
    for (int pass = 0; pass < loop.passes && !ready; ++pass) {
        const QStringList windows = co_await windowsToClose.getOpenedWindows(loop.daw);
        printLine(attemptText(pass, windows));
        if (loop.daw == Daw::logicpro) {
            // Kept apart from `ready`: when windows are listed, the pass below still has to deal
            // with them and makes its own test.
            const bool running = co_await loop.ready(windowsToClose);
            logDebug(u"Logic Pro is "_s + (running ? u"ready"_s : u"not ready"_s));
            if (running && windows.isEmpty()) {
                logDebug(u"Logic Pro is ready and no blocking windows found."_s);
                co_return;
            }
        }
        if (!co_await runPass(seams, windowsToClose, loop, windows, noWindowCount, ready)) {
            break;
        }
        ++completedPasses;
    }
    printOutcome(loop, completedPasses);
    co_await seams.clock.delay(BatchBoucer::beforeReturning);
}

// The parameters are taken by value because the coroutine's frame must own them across its
// suspensions.
QCoro::Task<> openProTools(BatchBoucerSeams seams, QString sessionPath) {
    const QString version = co_await seams.proToolsVersion();
    if (BatchBoucer::opensDirectly(version)) {
        co_await seams.openSession(sessionPath);
        co_return;
    }
    printLine(u"Closing current session first"_s);
    // A failure here leaves the function, so the new session isn't opened over one that couldn't
    // be closed.
    co_await seams.closeSession();
    printLine(u"session closed"_s);
    try {
        co_await seams.openSession(sessionPath);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // Older versions answer late while a dialog blocks them: the wait loop below clears it,
        // and the shown-session check after it tells whether the session opened.
        logDebug(errorText(error));
    }
    co_await seams.clock.delay(BatchBoucer::afterOpening);
    co_await waitUntilReady(seams, WaitLoop{Daw::protools, u"Pro Tools"_s, BatchBoucer::proToolsPasses,
                                            [](WindowsToClose &windows) { return windows.checkProToolsReady(); }});
}

QCoro::Task<> openLogic(BatchBoucerSeams seams, QString sessionPath) {
    printLine(u"Closing current session first"_s);
    co_await seams.logic.closeLogic();
    printLine(u"session closed"_s);
    co_await seams.logic.openProjectLogic(sessionPath);
    co_await seams.clock.delay(BatchBoucer::afterOpening);
    // The readiness test carries its own copy, which lives in the WaitLoop for as long as the loop
    // awaits tasks made from it.
    const LogicProjectControl logic = seams.logic;
    co_await waitUntilReady(seams, WaitLoop{Daw::logicpro, u"Logic Pro"_s, BatchBoucer::logicPasses,
                                            [logic](WindowsToClose &) { return logic.checkLogicRunning(); }});
}

} // namespace

bool BatchBoucer::opensDirectly(const QString &proToolsVersion) {
    // Matches anywhere in the text, so "2025.6" passes through its "25." and "2024.10" doesn't. An
    // empty version gives false and takes the longer path with the wait.
    return proToolsVersion.contains(u"25."_s) || proToolsVersion.contains(u"26."_s);
}

QCoro::Task<> BatchBoucer::openSession(BatchBoucerSeams seams, QString sessionPath, Daw daw) {
    if (daw == Daw::logicpro) {
        co_await openLogic(std::move(seams), std::move(sessionPath));
    } else {
        co_await openProTools(std::move(seams), std::move(sessionPath));
    }
}

QCoro::Task<> BatchBoucer::openSession(ProviderContainer &ref, QString sessionPath, Daw daw) {
    // Held for the whole call: the seams below point into them.
    const std::shared_ptr<DawServices> services = ref.read(dawServicesProvider);
    const auto systemInfo =
        std::make_shared<SystemInfo>(services->processes, Paths{.applications = services->applications});
    // Stays null for Logic Pro, whose path never calls the two session functions that use it.
    std::shared_ptr<PTSLRepository> repository;
    if (daw == Daw::protools) {
        repository = ptslRepositoryOf(ref);
    }
    // The lambdas hold shared pointers by value, which keeps the version reader and the repository
    // alive as long as the seams.
    BatchBoucerSeams seams{
        .clock = services->clock,
        .processes = services->processes,
        .proToolsVersion = [systemInfo] { return systemInfo->getSingleSoftwareVersions(); },
        .closeSession = [repository] { return repository->closeSession(); },
        .openSession = [repository](QString path) { return repository->openSession(std::move(path)); },
        .logic = LogicProjectControl(services->logicRunner()),
    };
    co_await openSession(std::move(seams), std::move(sessionPath), daw);
}

} // namespace kavrin
