/*
 * Measures how long the UI thread's event loop has been busy, and resumes waiting coroutines from
 * that loop. The measuring hooks onto the application thread's dispatcher at the first call, and
 * again if the dispatcher changes. Resuming goes through a queued call.
 */
#include "base/async/one_shot.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace kavrin {

std::chrono::milliseconds turnAge() {
    // A turn starts as the loop goes to wait for events and again as it wakes.
    static QElapsedTimer turn;
    // Turns null when the dispatcher is destroyed, so a new one at the same address is still
    // hooked up.
    static QPointer<QAbstractEventDispatcher> watched;
    QCoreApplication *app = QCoreApplication::instance();
    QAbstractEventDispatcher *dispatcher = app != nullptr ? app->thread()->eventDispatcher() : nullptr;
    if (dispatcher == nullptr) {
        return {};
    }
    if (watched != dispatcher) {
        watched = dispatcher;
        // The first call counts from here, so it reports about zero however long the turn has
        // already run.
        turn.start();
        const auto restart = [] { turn.start(); };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, restart);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, restart);
    }
    return std::chrono::milliseconds(turn.elapsed());
}

} // namespace kavrin

namespace kavrin::one_shot_detail {

void resumeLater(std::shared_ptr<WaiterSlot> slot) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [slot = std::move(slot)] {
            // Emptied before resuming, so the slot no longer names a coroutine that may finish and
            // free its frame during the call.
            if (const auto waiter = std::exchange(slot->handle, {})) {
                waiter.resume();
            }
        },
        Qt::QueuedConnection);
}

} // namespace kavrin::one_shot_detail
