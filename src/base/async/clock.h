#pragma once

#include "base/async/cancellation.h"
#include "base/async/task_scope.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace kavrin {

// The one source of "now" and of waiting, so that schedules can be checked without real time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Completes after `duration`, or fails with CancelledError as soon as `cancel` is requested,
    // so that a wait nobody needs any more ends (and frees its frame) at once.
    virtual QCoro::Task<> delay(std::chrono::milliseconds duration, CancellationToken cancel = {}) = 0;
    // A started single-shot timer of `duration` for a time limit, which is mostly stopped before it
    // passes; none where limits wait through delay(), whose being called off ends in an exception.
    virtual std::unique_ptr<QTimer> limitTimer(std::chrono::milliseconds /*duration*/) { return nullptr; }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    QCoro::Task<> delay(std::chrono::milliseconds duration, CancellationToken cancel = {}) override;
    std::unique_ptr<QTimer> limitTimer(std::chrono::milliseconds duration) override;
};

// The stateless system clock shared by everything that isn't handed another one.
Clock &systemClock();

// A time limit on a clock beside some other wait: `onPassed` runs once `limit` has passed, unless
// the TimeLimit went or was stopped before, or `owner` (what armed it) was cancelled. Dropping it
// calls the waiting delay off, so a limit no longer needed holds nothing past that; so does the
// owner's going, and a limit armed after that never asks the clock at all, so the clock need only
// outlive the owner. `onPassed` must not throw.
class TimeLimit {
public:
    TimeLimit(Clock &clock, std::chrono::milliseconds limit, std::function<void()> onPassed,
              const CancellationToken &owner = {});
    TimeLimit(const TimeLimit &) = delete;
    TimeLimit &operator=(const TimeLimit &) = delete;
    ~TimeLimit();

    void stop();

private:
    CancellationSource source_;
    // The clock's timer, where it has one (see Clock::limitTimer).
    std::unique_ptr<QTimer> timer_;
    CancellationRegistration ownerGone_;
    // The limit's wait belongs to it, not to the app's detached work.
    TaskScope wait_;
};

} // namespace kavrin
