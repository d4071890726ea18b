/*
 * Time is kept as milliseconds since the clock was made, and the date is derived from that on
 * reading. A delay first records itself, then is held, parked in the pending list (manual mode) or
 * finished by moving time on (immediate mode). advance() takes parked entries in due order and
 * resumes their coroutines inside its own call, whereas a cancelled one resumes through the event
 * loop.
 */
#include "fake_clock.h"

#include <algorithm>
#include <coroutine>

namespace kavrin::test {

// Waits in the clock's list until advance() reaches its due time, or until its token is
// cancelled: then it leaves the list and resumes from the event loop with CancelledError.
struct FakeClock::DueAwaiter {
    FakeClock &clock;
    std::chrono::milliseconds due;
    CancellationToken cancel;
    CancellationToken clockGone;
    std::shared_ptr<one_shot_detail::WaiterSlot> slot = std::make_shared<one_shot_detail::WaiterSlot>();
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    CancellationRegistration registration;
    CancellationRegistration goneRegistration;

    DueAwaiter(FakeClock &c, std::chrono::milliseconds d, CancellationToken t)
        : clock(c), due(d), cancel(std::move(t)), clockGone(c.gone_.token()) {}
    DueAwaiter(const DueAwaiter &) = delete;
    DueAwaiter &operator=(const DueAwaiter &) = delete;
    // The pending entry shares this slot and can outlive the frame; with the handle empty,
    // advance() finds nothing to resume.
    ~DueAwaiter() { slot->handle = {}; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        slot->handle = waiter;
        const std::uint64_t order = clock.nextOrder_++;
        clock.pending_.push_back(Pending{due, order, slot, cancelled});
        // Touches nothing of the clock, which may be gone by then; advance() drops the entry.
        const auto callOff = [slot = slot, cancelled = cancelled] {
            // Both tokens may fire for one delay; the flag lets only the first queue a resume.
            if (!*cancelled) {
                *cancelled = true;
                one_shot_detail::resumeLater(slot);
            }
        };
        registration = cancel.onCancellation(callOff);
        goneRegistration = clockGone.onCancellation(callOff);
    }
    void await_resume() const {
        if (*cancelled) {
            throw CancelledError("The delay was called off.");
        }
    }
};

FakeClock::FakeClock(QDateTime start) : FakeClock(Mode::immediate, std::move(start)) {}

FakeClock::FakeClock(Mode mode, QDateTime start) : mode_(mode), now_(std::move(start)) {}

std::optional<std::chrono::milliseconds> FakeClock::nextDueIn() const {
    std::optional<std::chrono::milliseconds> next;
    for (const Pending &entry : pending_) {
        // Called-off entries stay in the list until advance() drops them, so they are passed over
        // here.
        if (*entry.cancelled) {
            continue;
        }
        if (!next || entry.due - elapsed_ < *next) {
            next = entry.due - elapsed_;
        }
    }
    return next;
}

void FakeClock::advance(std::chrono::milliseconds duration) {
    const std::chrono::milliseconds end = elapsed_ + duration;
    std::erase_if(pending_, [](const Pending &entry) { return *entry.cancelled; });
    // The earliest entry is sought afresh on each pass: from 0, advance(100) resumes a delay due
    // at 40; if its coroutine asks for 30 more, that falls due at 70 and also runs, while 70 more
    // would fall due at 110 and stay.
    for (;;) {
        const auto next = std::min_element(pending_.begin(), pending_.end(),
                                           [](const Pending &a, const Pending &b) {
                                               return a.due != b.due ? a.due < b.due : a.order < b.order;
                                           });
        if (next == pending_.end() || next->due > end) {
            break;
        }
        // Copied and erased before resuming, because the resumed coroutine may ask for another
        // delay, and that push_back can invalidate the iterator.
        const Pending due = *next;
        pending_.erase(next);
        // A coroutine resumed earlier in this loop may have cancelled this one.
        if (*due.cancelled) {
            continue;
        }
        moveTo(due.due);
        if (const auto waiter = std::exchange(due.waiter->handle, {})) {
            waiter.resume();
        }
    }
    moveTo(end);
}

void FakeClock::moveTo(std::chrono::milliseconds elapsed) {
    const std::lock_guard lock(nowMutex_);
    elapsed_ = elapsed;
}

void FakeClock::setNow(const QDateTime &now) {
    const std::lock_guard lock(nowMutex_);
    now_ = now;
    nowAt_ = elapsed_;
}

QDateTime FakeClock::now() const {
    const std::lock_guard lock(nowMutex_);
    if (nowAt_ != elapsed_) {
        now_ = now_.addMSecs((elapsed_ - nowAt_).count());
        nowAt_ = elapsed_;
    }
    return now_;
}

QCoro::Task<> FakeClock::delay(std::chrono::milliseconds duration, CancellationToken cancel) {
    delays_.push_back(duration);
    cancel.throwIfCancellationRequested("The delay was called off.");
    // This delay is already counted, so holdAfter(2) lets two pass and holds the third.
    if (delays_.size() > holdAfter_ || (holdFrom_ && duration >= *holdFrom_)) {
        OneShot<void> never;
        const CancellationRegistration calledOff = never.failOnCancellation(cancel, "The delay was called off.");
        const CancellationRegistration clockGone = never.failOnCancellation(gone_.token(), "The clock is gone.");
        co_await never.wait();
    }
    if (mode_ == Mode::manual) {
        co_await DueAwaiter{*this, elapsed_ + duration, cancel};
    } else {
        advance(duration);
    }
}

} // namespace kavrin::test
