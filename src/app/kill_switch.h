#pragma once

#include "base/async/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace kavrin {

// Cmd+Ctrl+F: stops the local server that holds its port and starts it again. Only a process
// that is the local server of an installed version is stopped; anything else on the port is left
// alone and named in the log.
struct KillSwitch {
    ProcessRunner &processes;
    QString home; // the parent of the user's Documents folder
    int port; // the local server's
    // The executable of a running process; empty when it can't be told.
    std::function<QCoro::Task<QString>(qint64 pid)> executableOf;
    // Starts the local server (and opens the manager app) again.
    std::function<QCoro::Task<>()> restartLocalServer;
};

// Whether `executable` is "<home>/.zelta/<version>/main".
bool isInstalledLocalServer(const QString &home, const QString &executable);

QCoro::Task<> killSwith(KillSwitch killSwitch);

} // namespace kavrin
