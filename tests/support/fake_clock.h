#pragma once

#include "base/async/clock.h"
#include "base/async/one_shot.h"

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavrin::test {

// A clock for tests. Each delay is recorded. By default a delay completes at once and moves "now"
// forward by its length, so a retry schedule is checked without waiting. In manual mode time
// stands still until advance(), which resumes the delays that fall due, so a test can put one
// event before or after a time limit. Delays past holdAfter() never complete in either mode,
// which ends an endless loop at a chosen pass. A delay whose token is cancelled ends with
// CancelledError on the next turn of the event loop, in either mode and also when held; so does
// every delay still waiting when the clock goes, so that no waiting frame outlives its test.
class FakeClock final : public Clock {
public:
    enum class Mode { immediate, manual };

    explicit FakeClock(QDateTime start = defaultStart());
    explicit FakeClock(Mode mode, QDateTime start = defaultStart());
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;
    ~FakeClock() override { gone_.cancel(); }

    QDateTime now() const override;
    QCoro::Task<> delay(std::chrono::milliseconds duration, CancellationToken cancel = {}) override;

    void setNow(const QDateTime &now);
    // Moves "now" forward. In manual mode each delay that falls due on the way is resumed at its
    // due time, earliest first and, when two fall due together, the one asked for first; so are
    // delays those resumed coroutines ask for, while they fall due before the end.
    void advance(std::chrono::milliseconds duration);
    void holdAfter(std::size_t completedDelays) { holdAfter_ = completedDelays; }
    // Delays of `length` or longer never complete: time limits that a test running real
    // exchanges must never see pass, however far short pauses move the time on.
    void holdFrom(std::chrono::milliseconds length) { holdFrom_ = length; }
    // Manual mode: how far off the earliest waiting delay is; nothing when none waits.
    std::optional<std::chrono::milliseconds> nextDueIn() const;

    const std::vector<std::chrono::milliseconds> &delays() const { return delays_; }

    static QDateTime defaultStart() { return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 123)); }

private:
    struct Pending {
        std::chrono::milliseconds due; // since the clock was made
        std::uint64_t order;
        std::shared_ptr<one_shot_detail::WaiterSlot> waiter;
        std::shared_ptr<bool> cancelled;
    };
    struct DueAwaiter;

    void moveTo(std::chrono::milliseconds elapsed);

    Mode mode_;
    // "now" as of `nowAt_`: moved on only when read, since moving a local time looks at the time
    // zone and a run of many short delays would spend its time there.
    // Logging threads may read it while a test moves the time on.
    mutable std::mutex nowMutex_;
    mutable QDateTime now_;
    mutable std::chrono::milliseconds nowAt_{0};
    std::chrono::milliseconds elapsed_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<Pending> pending_;
    std::vector<std::chrono::milliseconds> delays_;
    std::size_t holdAfter_ = std::numeric_limits<std::size_t>::max();
    std::optional<std::chrono::milliseconds> holdFrom_;
    // Calls off every delay still waiting when the clock goes.
    CancellationSource gone_;
};

} // namespace kavrin::test
