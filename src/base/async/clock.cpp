#include "base/async/clock.h"

#include "base/async/one_shot.h"

#include <QTimer>

namespace kavrin {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

QCoro::Task<> SystemClock::delay(std::chrono::milliseconds duration, CancellationToken cancel) {
    OneShot<void> due;
    const CancellationRegistration calledOff = due.failOnCancellation(cancel);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [due]() mutable { due.setValue(); });
    timer.start(duration);
    co_await due.wait();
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
    ownerGone_ = owner.onCancellation([source = source_]() mutable { source.cancel(); });
    if (dynamic_cast<SystemClock *>(&clock) != nullptr) {
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        QObject::connect(timer_.get(), &QTimer::timeout, [passed = std::move(onPassed), cancelled = source_.token()] {
            if (!cancelled.isCancellationRequested()) {
                passed();
            }
        });
        timer_->start(limit);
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
