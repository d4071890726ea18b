/*
 * Tests the fake clock that other tests rely on for their timing. Coroutines sleep through lists
 * of delays and log the clock's time at each wake-up, while the test advances the clock in steps
 * and compares what was logged after each one. A second test sets a hold and checks that delays
 * beyond it stay pending, both when the clock is manual and when it passes delays immediately.
 */
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavrin {
namespace {

using namespace std::chrono_literals;

// Each sleeper waits its delays one after another and notes its name and the clock's time
// (milliseconds since the start) whenever one ends.
struct Sleeper {
    std::string name;
    std::vector<std::chrono::milliseconds> delays;
};

QCoro::Task<> sleep(test::FakeClock &clock, Sleeper sleeper, std::vector<std::string> &log) {
    const QDateTime start = test::FakeClock::defaultStart();
    for (const auto delay : sleeper.delays) {
        co_await clock.delay(delay);
        log.push_back(sleeper.name + "@" + std::to_string(start.msecsTo(clock.now())));
    }
}

TEST(FakeClock, AdvanceResumesTheDelaysThatFallDueInTheirOrder) {
    // In the first case the steps add up to 99, 100, 299 and 300 ms, one millisecond before and
    // exactly at each due time. In the second, 120 ms covers the wake-ups at 50 and 100, and 30
    // more reach the one at 150. In the third, the answer falls due at 29999, before the limit,
    // although the limit was asked for first.
    const struct {
        const char *name;
        std::vector<Sleeper> sleepers;
        std::vector<std::chrono::milliseconds> steps;
        std::vector<std::vector<std::string>> heardAfterEachStep;
    } cases[] = {
        {"earliest first, ties in the order asked",
         {{"a", {300ms}}, {"b", {100ms}}, {"c", {300ms}}, {"d", {100ms}}},
         {99ms, 1ms, 199ms, 1ms},
         {{}, {"b@100", "d@100"}, {}, {"a@300", "c@300"}}},
        {"a delay asked on the way counts while it falls due",
         {{"loop", {50ms, 50ms, 50ms}}},
         {120ms, 30ms},
         {{"loop@50", "loop@100"}, {"loop@150"}}},
        {"an answer one millisecond before the limit, and the limit first",
         {{"limit", {30s}}, {"answer", {30s - 1ms}}},
         {30s},
         {{"answer@29999", "limit@30000"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        std::vector<std::string> log;
        std::vector<QCoro::Task<>> running;
        for (const auto &sleeper : c.sleepers) {
            running.push_back(sleep(clock, sleeper, log));
        }
        // A manual clock ends no delay until it is advanced.
        EXPECT_TRUE(log.empty());
        std::chrono::milliseconds total{0};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            log.clear();
            clock.advance(c.steps[i]);
            total += c.steps[i];
            EXPECT_EQ(log, c.heardAfterEachStep[i]);
            // The clock must land on the full sum of the steps, even past the last wake-up: after
            // 120 ms it reads 120, not 100.
            EXPECT_EQ(test::FakeClock::defaultStart().msecsTo(clock.now()), total.count());
        }
    }
}

TEST(FakeClock, DelaysPastTheHoldNeverEndInEitherMode) {
    for (const auto mode : {test::FakeClock::Mode::immediate, test::FakeClock::Mode::manual}) {
        test::FakeClock clock(mode);
        // With a hold after one delay, the first 5 ms end and give "s@5". The second delay is
        // recorded, hence a size of 2, but stays pending even when the manual clock moves on by an
        // hour.
        clock.holdAfter(1);
        std::vector<std::string> log;
        auto running = sleep(clock, {"s", {5ms, 5ms}}, log);
        clock.advance(mode == test::FakeClock::Mode::manual ? 1h : 0ms);
        EXPECT_EQ(log, std::vector<std::string>{"s@5"});
        EXPECT_EQ(clock.delays().size(), 2u);
    }
}

} // namespace
} // namespace kavrin
