#pragma once

#include "base/async/clock.h"
#include "base/async/one_shot.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <optional>

namespace kavrin {

// Called off once `owner` is destroyed: a free coroutine working for an object it does not hold
// (a dialog over a page) waits through it, so it ends with the object rather than asking whether
// the object still lives. A null owner gives a token nothing calls off.
inline CancellationToken endsWith(QObject *owner) {
    if (owner == nullptr) {
        return {};
    }
    CancellationSource source;
    QObject::connect(owner, &QObject::destroyed, [source]() mutable { source.cancel(); });
    return source.token();
}

// Waits until `sender` emits `signal`, for at most `limit` on `clock` (no limit: as long as it
// takes): true when the signal came, false when the limit passed or the sender went first. The
// limit is called off as soon as the wait ends. Ends with CancelledError once `cancel` is requested.
template<typename Sender, typename Signal>
QCoro::Task<bool> waitForSignal(Sender *sender, Signal signal, Clock &clock,
                                std::optional<std::chrono::milliseconds> limit, CancellationToken cancel = {}) {
    OneShot<bool> came;
    const CancellationRegistration calledOff = came.failOnCancellation(cancel);
    const QMetaObject::Connection connection =
        QObject::connect(sender, signal, sender, [came]() mutable { came.setValue(true); });
    const QMetaObject::Connection gone =
        QObject::connect(sender, &QObject::destroyed, [came]() mutable { came.setValue(false); });
    std::optional<TimeLimit> timeLimit;
    if (limit) {
        timeLimit.emplace(clock, *limit, [came]() mutable { came.setValue(false); });
    }
    const bool result = co_await came.wait();
    QObject::disconnect(connection);
    QObject::disconnect(gone);
    co_return result;
}

} // namespace kavrin
