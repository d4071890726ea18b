/*
 * Backs the clock interface with the local date and time and with a coroutine sleep that leaves
 * the event loop running.
 */
#include "core/async/clock.h"

#include <QCoroTimer>

namespace kavrin {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

QCoro::Task<> SystemClock::delay(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

Clock &systemClock() {
    static SystemClock clock;
    return clock;
}

} // namespace kavrin
