#include "fake_clock.h"

#include <algorithm>
#include <coroutine>

namespace kavrin::test {

struct FakeClock::DueAwaiter {
    FakeClock &clock;
    std::chrono::milliseconds due;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        clock.pending_.push_back(Pending{due, clock.nextOrder_++, waiter});
    }
    void await_resume() const noexcept {}
};

FakeClock::FakeClock(QDateTime start) : FakeClock(Mode::immediate, std::move(start)) {}

FakeClock::FakeClock(Mode mode, QDateTime start) : mode_(mode), now_(std::move(start)) {}

std::optional<std::chrono::milliseconds> FakeClock::nextDueIn() const {
    std::optional<std::chrono::milliseconds> next;
    for (const Pending &entry : pending_) {
        if (!next || entry.due - elapsed_ < *next) {
            next = entry.due - elapsed_;
        }
    }
    return next;
}

void FakeClock::advance(std::chrono::milliseconds duration) {
    const std::chrono::milliseconds end = elapsed_ + duration;
    for (;;) {
        const auto next = std::min_element(pending_.begin(), pending_.end(),
                                           [](const Pending &a, const Pending &b) {
                                               return a.due != b.due ? a.due < b.due : a.order < b.order;
                                           });
        if (next == pending_.end() || next->due > end) {
            break;
        }
        const Pending due = *next;
        pending_.erase(next);
        now_ = now_.addMSecs((due.due - elapsed_).count());
        elapsed_ = due.due;
        due.waiter.resume();
    }
    now_ = now_.addMSecs((end - elapsed_).count());
    elapsed_ = end;
}

QCoro::Task<> FakeClock::delay(std::chrono::milliseconds duration) {
    delays_.push_back(duration);
    if (delays_.size() > holdAfter_ || (holdFrom_ && duration >= *holdFrom_)) {
        co_await std::suspend_always{};
    }
    if (mode_ == Mode::manual) {
        co_await DueAwaiter{*this, elapsed_ + duration};
    } else {
        advance(duration);
    }
}

} // namespace kavrin::test
