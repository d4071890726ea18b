#include "fake_clock.h"

#include <coroutine>

namespace kavrin::test {

namespace {

struct SuspendForever {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

} // namespace

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) {}

void FakeClock::advance(std::chrono::milliseconds duration) { now_ = now_.addMSecs(duration.count()); }

QCoro::Task<> FakeClock::delay(std::chrono::milliseconds duration) {
    delays_.push_back(duration);
    if (delays_.size() > holdAfter_) {
        co_await SuspendForever{};
    }
    advance(duration);
}

} // namespace kavrin::test
