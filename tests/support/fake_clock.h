#pragma once

#include "core/async/clock.h"

#include <QDateTime>

#include <chrono>
#include <cstddef>
#include <limits>
#include <vector>

namespace kavrin::test {

// A clock whose delays complete at once: each is recorded and moves "now" forward by its length,
// so a retry schedule is checked without waiting. Delays past holdAfter() never complete, which
// ends an endless loop at a chosen pass.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 123)));

    QDateTime now() const override { return now_; }
    QCoro::Task<> delay(std::chrono::milliseconds duration) override;

    void setNow(const QDateTime &now) { now_ = now; }
    void advance(std::chrono::milliseconds duration);
    void holdAfter(std::size_t completedDelays) { holdAfter_ = completedDelays; }

    const std::vector<std::chrono::milliseconds> &delays() const { return delays_; }

private:
    QDateTime now_;
    std::vector<std::chrono::milliseconds> delays_;
    std::size_t holdAfter_ = std::numeric_limits<std::size_t>::max();
};

} // namespace kavrin::test
