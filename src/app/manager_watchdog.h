#pragma once

#include "base/async/clock.h"
#include "base/async/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace kavrin {

// Keeps the manager app running: every 5 s, when no process named ZeltaManager runs, the manager
// of the installed version is opened again.
struct ManagerWatchdog {
    ProcessRunner &processes;
    Clock &clock;
    QString home;           // the parent of the user's Documents folder
    QString executablePath; // the running app's executable, inside its bundle
    // Opens the manager app from its bundle.
    std::function<QCoro::Task<>(QString bundle)> openManager;
    std::chrono::milliseconds interval = std::chrono::seconds(5);
    // Ends the loop at its next pause: the app's quit.
    CancellationToken stop = {};
};

// One pass: nothing when the manager runs; otherwise opens the manager of the installed version.
// A version that can't be read opens nothing (the next pass tries again).
QCoro::Task<> checkManagerOnce(ManagerWatchdog &watchdog);

// Passes until `stop`, the first at once, each `interval` after the last; a failing pass is
// printed as "Error checking for updates: " and the loop goes on.
QCoro::Task<> managerZeltaManager(ManagerWatchdog watchdog);

} // namespace kavrin
