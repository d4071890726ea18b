/*
 * Runs an endless check-then-pause loop. A pass asks pgrep for the manager and, unless that
 * reports a match, reads the app's version, which names the companion folder the manager is opened
 * from.
 */
#include "app/manager_watchdog.h"

#include "base/async/errors.h"
#include "base/paths/companion_folders.h"
#include "base/utils/log.h"
#include "engines/services/local_server_start.h"

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<> checkManagerOnce(ManagerWatchdog &watchdog) {
    const auto running = co_await watchdog.processes.run(
        ProcessRequest{u"pgrep"_s, {u"-x"_s, u"ZeltaManager"_s}, {}, std::nullopt, LimitKind::StopWaiting});
    // No result at all counts as not running, like a non-zero exit code.
    if (running && running->exitCode == 0) {
        co_return;
    }
    const QString version = co_await readBundleVersion(watchdog.processes, watchdog.clock, watchdog.executablePath);
    if (!isVersionFolderName(version)) {
        logDebug(u"The manager app is not running and the app's version could not be read; not opening it"_s);
        co_return;
    }
    co_await watchdog.openManager(companionFolder(watchdog.home, version) + u"/ZeltaManager.app"_s);
}

QCoro::Task<> managerZeltaManager(ManagerWatchdog watchdog) {
    for (;;) {
        try {
            co_await checkManagerOnce(watchdog);
        } catch (const std::exception &error) {
            printLine(u"Error checking for updates: "_s + errorText(error));
        }
        // Outside the try, so what the pause throws on `stop` leaves the loop instead of being
        // printed as a failed pass.
        co_await watchdog.clock.delay(watchdog.interval, watchdog.stop);
    }
}

} // namespace kavrin
