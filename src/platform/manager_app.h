#pragma once

#include "base/async/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kavrin {

// The manager's executable inside its bundle.
QString managerExecutable(const QString &bundle);

// Opens the manager app from its bundle, once its executable passes the trust check; a refusal or
// a failure is logged and otherwise ignored. On macOS `open` launches the bundle; elsewhere
// bundles mean nothing to the system, so the executable inside is started directly, detached so
// that it outlives the app, on `port` when one is given (else on its own default).
// Returns the started process's id where the system gives one.
QCoro::Task<std::optional<qint64>> openManagerApp(ProcessRunner &processes, const QString &bundle,
                                                  std::optional<int> port);

} // namespace kavrin
