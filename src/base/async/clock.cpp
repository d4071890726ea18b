/*
 * Turns Qt timers into awaitable delays and one-time callbacks. A delay waits on a one-shot that
 * either its timer or a cancellation completes, whichever comes first. A time limit uses the
 * clock's own timer when it gets one and otherwise runs a coroutine over delay(). On both routes
 * the limit's cancellation source decides: stop() and the owner's cancellation set it, and the
 * callback is then skipped.
 */
#include "base/async/clock.h"

#include "base/async/one_shot.h"

#include <QTimer>

namespace kavrin {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

QCoro::Task<> SystemClock::delay(std::chrono::milliseconds duration, CancellationToken cancel) {
    OneShot<void> due;
    // A token cancelled beforehand completes `due` right here, so the co_await below throws
    // without waiting for the timer.
    const CancellationRegistration calledOff = due.failOnCancellation(cancel);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [due]() mutable { due.setValue(); });
    timer.start(duration);
    co_await due.wait();
}

std::unique_ptr<QTimer> SystemClock::limitTimer(std::chrono::milliseconds duration) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->start(duration);
    return timer;
}

Clock &systemClock() {
    static SystemClock clock;
    return clock;
}

namespace {

QCoro::Task<> runLimit(Clock &clock, std::chrono::milliseconds limit, CancellationToken cancel,
                       std::function<void()> onPassed) {
    try {
        co_await clock.delay(limit, cancel);
    } catch (const CancelledError &) {
        co_return;
    }
    onPassed();
}

} // namespace

TimeLimit::TimeLimit(Clock &clock, std::chrono::milliseconds limit, std::function<void()> onPassed,
                     const CancellationToken &owner) {
    if (owner.isCancellationRequested()) {
        source_.cancel();
        return;
    }
    // Captures a copy of the source, which shares its state, so the callback doesn't depend on the
    // address of this object.
    ownerGone_ = owner.onCancellation([source = source_]() mutable { source.cancel(); });
    if ((timer_ = clock.limitTimer(limit))) {
        QObject::connect(timer_.get(), &QTimer::timeout, [passed = std::move(onPassed), cancelled = source_.token()] {
            // The owner's cancellation reaches only source_ and leaves the QTimer running, so a
            // timeout can still arrive and has to ask here.
            if (!cancelled.isCancellationRequested()) {
                passed();
            }
        });
        return;
    }
    wait_.start(runLimit(clock, limit, source_.token(), std::move(onPassed)));
}

TimeLimit::~TimeLimit() { stop(); }

void TimeLimit::stop() {
    source_.cancel();
    if (timer_) {
        timer_->stop();
    }
}

} // namespace kavrin
