#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>

namespace kavrin {

// The one source of "now" and of waiting, so that schedules can be checked without real time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QCoro::Task<> delay(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    QCoro::Task<> delay(std::chrono::milliseconds duration) override;
};

// The stateless system clock shared by everything that isn't handed another one.
Clock &systemClock();

} // namespace kavrin
