/*
 * Sorts how a scope's work failed: a cancellation is only logged for debugging, while other errors
 * go to the sink or, without one, to the uncaught-error report.
 */
#include "base/async/task_scope.h"

#include "base/async/detached.h"
#include "base/utils/log.h"

namespace kavrin {

void TaskScope::reportOwnedFailure(const std::exception_ptr &error, const FailureSink &sink) {
    if (isCancellation(error)) {
        logDebug(QStringLiteral("Stopped: ") + errorText(error));
    } else if (sink) {
        sink(error);
    } else {
        reportUncaughtError(error);
    }
}

} // namespace kavrin
