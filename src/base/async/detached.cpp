#include "base/async/detached.h"

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "base/utils/log.h"

namespace kavrin {

namespace {

void logUncaught(const QString &text, const QString &stack) {
    logDebug(uncaughtErrorText(text, stack), LogLevel::error);
}

DetachedWork *&installed() {
    static DetachedWork *owner = nullptr;
    return owner;
}

UncaughtErrorHandler &currentHandler() {
    static UncaughtErrorHandler handler = logUncaught;
    return handler;
}

} // namespace

DetachedWork::DetachedWork() : previous_(std::exchange(installed(), this)) {}

DetachedWork::~DetachedWork() {
    // Owners go in the reverse order of their making; one that goes out of turn is unhooked all
    // the same.
    if (installed() == this) {
        installed() = previous_;
    }
}

DetachedWork &DetachedWork::current() {
    if (DetachedWork *owner = installed()) {
        return *owner;
    }
    // Never ended and never freed: work may still run on it while the process ends.
    static DetachedWork *const process = new DetachedWork(Uninstalled{});
    return *process;
}

DetachedWork::Counted::Counted(std::shared_ptr<State> state) : state_(std::move(state)) { ++state_->running; }

DetachedWork::Counted::~Counted() {
    if (--state_->running == 0 && state_->whenIdle) {
        state_->whenIdle();
    }
}

QCoro::Task<bool> DetachedWork::endAll(Clock &clock, std::chrono::milliseconds grace) {
    const std::shared_ptr<State> state = state_;
    state->source.cancel();
    if (state->running == 0) {
        co_return true;
    }
    OneShot<bool> ended;
    state->whenIdle = [ended]() mutable { ended.setValue(true); };
    const TimeLimit limit(clock, grace, [ended]() mutable { ended.setValue(false); });
    const bool all = co_await ended.wait();
    state->whenIdle = nullptr;
    if (!all) {
        logDebug(QStringLiteral("%1 pieces of work started without waiting had not ended %2 ms after they were called off")
                     .arg(state->running)
                     .arg(grace.count()),
                 LogLevel::error);
    }
    co_return all;
}

QString uncaughtErrorText(const QString &text, const QString &stack) {
    QString line = QStringLiteral("Uncaught error: ") + text;
    if (!stack.isEmpty()) {
        line += QLatin1Char('\n') + stack;
    }
    return line;
}

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    UncaughtErrorHandler previous = std::move(currentHandler());
    currentHandler() = handler ? std::move(handler) : UncaughtErrorHandler(logUncaught);
    return previous;
}

void reportUncaughtError(const std::exception_ptr &error) {
    // A cancellation is the end of work called off (its owner or its clock went), not a failure:
    // logged only, so no handler installed later hears of it.
    if (isCancellation(error)) {
        logDebug(QStringLiteral("Stopped: ") + errorText(error));
        return;
    }
    currentHandler()(errorText(error), errorStack(error));
}

} // namespace kavrin
