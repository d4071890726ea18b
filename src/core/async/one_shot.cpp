/*
 * Resumes a waiting coroutine from the application's event loop instead of from inside the
 * caller's stack.
 */
#include "core/async/one_shot.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kavrin::one_shot_detail {

void resumeLater(std::shared_ptr<WaiterSlot> slot) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [slot = std::move(slot)] {
            // Emptying the slot before resuming means a second queued call finds no handle and
            // does nothing.
            if (const auto waiter = std::exchange(slot->handle, {})) {
                waiter.resume();
            }
        },
        Qt::QueuedConnection);
}

} // namespace kavrin::one_shot_detail
