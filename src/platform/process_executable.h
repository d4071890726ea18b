#pragma once

#include "base/async/process_runner.h"

#include <QCoroTask>
#include <QString>

namespace kavrin {

// The executable file a running process was started from; empty when it can't be told (the
// process ended, belongs to another user, or the system doesn't say).
QCoro::Task<QString> processExecutable(ProcessRunner &processes, qint64 pid);

} // namespace kavrin
