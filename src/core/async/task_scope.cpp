/*
 * Sorts a failed task's error: a cancellation is only logged, anything else goes to the sink, or
 * to the uncaught-error report when the sink is empty.
 */
#include "core/async/task_scope.h"

#include "core/async/detached.h"
#include "core/utils/log.h"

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
