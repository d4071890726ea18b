#pragma once

#include "fake_clock.h"

#include <chrono>
#include <functional>
#include <utility>

namespace kavrin::test {

// For tests that run real exchanges beside a retry schedule: each wait up to `longest` completes
// at once (and is reported), every longer one is a time limit and never falls due, unless the
// test hands a clock of its own for them (`longer`), which it then moves on.
class ShortWaitsClock final : public Clock {
public:
    explicit ShortWaitsClock(std::chrono::milliseconds longest,
                             std::function<void(std::chrono::milliseconds)> onWait = {}, FakeClock *longer = nullptr)
        : longest_(longest), onWait_(std::move(onWait)), longer_(longer) {}

    QDateTime now() const override { return quick_.now(); }
    QCoro::Task<> delay(std::chrono::milliseconds duration, CancellationToken cancel = {}) override {
        if (duration > longest_) {
            return (longer_ != nullptr ? *longer_ : limits_).delay(duration, std::move(cancel));
        }
        if (onWait_) {
            onWait_(duration);
        }
        return quick_.delay(duration, std::move(cancel));
    }

private:
    std::chrono::milliseconds longest_;
    std::function<void(std::chrono::milliseconds)> onWait_;
    FakeClock *longer_;
    FakeClock quick_;
    // Never advanced: a limit waits until it is called off or this clock goes.
    FakeClock limits_{FakeClock::Mode::manual};
};

} // namespace kavrin::test
