#include "base/async/clock.h"
#include "base/async/one_shot.h"
#include "base/async/task_scope.h"

#include "fake_clock.h"
#include "run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrin {
namespace {

using namespace std::chrono_literals;

// Runs what the event loop has queued (the resumes of waits that were called off).
void turnScopeLoop() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// A handler written for failures lets a cancellation through to the code that owns the work.
TEST(CancelledError, PassesEveryCatchOfFailures) {
    bool heldAsFailure = false;
    try {
        try {
            throw CancelledError("The owner went.");
        } catch (const std::exception &) {
            heldAsFailure = true;
        }
    } catch (const CancelledError &cancelled) {
        EXPECT_EQ(cancelled.message(), QStringLiteral("The owner went."));
    }
    EXPECT_FALSE(heldAsFailure);
    const auto error = std::make_exception_ptr(CancelledError("The owner went."));
    EXPECT_TRUE(isCancellation(error));
    EXPECT_EQ(errorText(error), QStringLiteral("The owner went."));
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(Failure("no"))));
}

QCoro::Task<> waitInto(Clock &clock, std::chrono::milliseconds duration, CancellationToken cancel,
                       std::shared_ptr<std::string> outcome) {
    try {
        co_await clock.delay(duration, std::move(cancel));
        *outcome = "due";
    } catch (const CancelledError &) {
        *outcome = "cancelled";
    }
}

// Whatever the clock, a delay nobody needs any more ends at once when its token is cancelled,
// and one already called off never starts.
TEST(ClockDelay, ACancelledDelayEndsAtOnce) {
    struct Case {
        const char *name;
        std::function<std::unique_ptr<Clock>()> make;
    };
    const std::vector<Case> cases{
        {"system clock", [] { return std::make_unique<SystemClock>(); }},
        {"fake clock, manual", [] { return std::make_unique<test::FakeClock>(test::FakeClock::Mode::manual); }},
        {"fake clock, held", [] {
             auto clock = std::make_unique<test::FakeClock>();
             clock->holdAfter(0);
             return clock;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Clock> clock = c.make();
        CancellationSource source;
        auto outcome = std::make_shared<std::string>("waiting");
        waitInto(*clock, 1h, source.token(), outcome);
        EXPECT_EQ(*outcome, "waiting");
        source.cancel();
        ASSERT_TRUE(test::spinUntil([&] { return *outcome != "waiting"; }));
        EXPECT_EQ(*outcome, "cancelled");

        auto late = std::make_shared<std::string>("waiting");
        waitInto(*clock, 1h, source.token(), late);
        EXPECT_EQ(*late, "cancelled");
    }
}

TEST(ClockDelay, ACancelledFakeDelayLeavesNothingDueAndTheOthersKeepTheirTimes) {
    test::FakeClock clock(test::FakeClock::Mode::manual);
    CancellationSource first;
    auto cancelled = std::make_shared<std::string>("waiting");
    auto kept = std::make_shared<std::string>("waiting");
    waitInto(clock, 100ms, first.token(), cancelled);
    waitInto(clock, 300ms, {}, kept);
    first.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return *cancelled != "waiting"; }));
    EXPECT_EQ(clock.nextDueIn(), 300ms);
    clock.advance(300ms);
    EXPECT_EQ(*kept, "due");
    EXPECT_EQ(*cancelled, "cancelled");
    EXPECT_EQ(clock.nextDueIn(), std::nullopt);
}

// How a limit is let go of, or not, before its time.
struct LetGo {
    const char *name;
    bool drop;
    bool stop;
    bool ownerGoes;
    bool passes;
};
constexpr LetGo kLetGo[] = {
    {"kept", false, false, false, true},
    {"dropped", true, false, false, false},
    {"stopped", false, true, false, false},
    {"its owner gone", false, false, true, false},
};

// A limit on a clock that counts in `passed`, with its owner; let go of as a case says.
struct Armed {
    Armed(Clock &clock, std::chrono::milliseconds after, int &passed)
        : limit(std::make_unique<TimeLimit>(clock, after, [&passed] { ++passed; }, owner->token())) {}

    void letGo(const LetGo &c) {
        if (c.drop) {
            limit.reset();
        }
        if (c.stop) {
            limit->stop();
        }
        if (c.ownerGoes) {
            owner.reset();
        }
    }

    std::unique_ptr<TaskScope> owner = std::make_unique<TaskScope>();
    std::unique_ptr<TimeLimit> limit;
};

// A limit fires at its time while it is kept; dropped or stopped first, or its owner gone, it never
// does and its delay is gone from the clock at once.
TEST(TimeLimit, PassesOnlyWhileItIsKept) {
    for (const auto &c : kLetGo) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        int passed = 0;
        Armed armed(clock, 2s, passed);
        EXPECT_EQ(clock.nextDueIn(), 2s);
        armed.letGo(c);
        if (!c.passes) {
            EXPECT_EQ(clock.nextDueIn(), std::nullopt);
        }
        clock.advance(2s);
        EXPECT_EQ(passed, c.passes ? 1 : 0);
        turnScopeLoop();
        EXPECT_EQ(passed, c.passes ? 1 : 0);
    }
}

// The same on the system clock, whose limits are timers of its own: a later limit that passes shows
// the earlier one had its chance.
TEST(TimeLimit, OnTheSystemClockPassesOnlyWhileItIsKept) {
    using std::chrono::milliseconds;
    for (const auto &c : kLetGo) {
        SCOPED_TRACE(c.name);
        int passed = 0;
        bool later = false;
        Armed armed(systemClock(), milliseconds(1), passed);
        armed.letGo(c);
        const TimeLimit sentinel(systemClock(), milliseconds(5), [&later] { later = true; });
        ASSERT_TRUE(test::spinUntil([&] { return later; }));
        EXPECT_EQ(passed, c.passes ? 1 : 0);
    }
}

// A limit armed for an owner that went never asks the clock, which may have gone with it.
TEST(TimeLimit, ArmedAfterItsOwnerWentItNeverTouchesTheClock) {
    auto clock = std::make_unique<test::FakeClock>(test::FakeClock::Mode::manual);
    auto owner = std::make_unique<TaskScope>();
    const CancellationToken owned = owner->token();
    owner.reset();
    int passed = 0;
    {
        TimeLimit limit(*clock, 2s, [&passed] { ++passed; }, owned);
        EXPECT_TRUE(clock->delays().empty());
        clock.reset();
        turnScopeLoop();
    }
    EXPECT_EQ(passed, 0);
}

QCoro::Task<int> valueOf(OneShot<int> answer) { co_return co_await answer.wait(); }

// The owner of the work: it goes while its work waits.
struct Owner {
    TaskScope scope;
    std::vector<std::string> heard;

    QCoro::Task<> work(OneShot<int> answer, test::FakeClock &clock) {
        const int value = co_await scope.guard(valueOf(answer));
        heard.push_back("answer " + std::to_string(value));
        co_await clock.delay(1s, scope.token());
        heard.push_back("waited");
    }
};

TEST(TaskScope, WorkWhoseOwnerWentEndsAtItsNextWaitAndTouchesNothingOfIt) {
    const struct {
        const char *name;
        bool answerFirst;
        bool answerFails;
    } cases[] = {{"owner goes during the answer", false, false},
                 {"owner goes during an answer that fails", false, true},
                 {"owner goes during the delay", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        OneShot<int> answer;
        std::vector<std::exception_ptr> failures;
        auto owner = std::make_unique<Owner>();
        owner->scope.start(owner->work(answer, clock),
                           [&failures](const std::exception_ptr &error) { failures.push_back(error); });
        if (c.answerFirst) {
            answer.setValue(7);
            ASSERT_TRUE(test::spinUntil([&] { return owner->heard.size() == 1; }));
            EXPECT_EQ(clock.nextDueIn(), 1s);
        }
        // Anything the work did after this would write into freed memory.
        owner.reset();
        if (c.answerFails) {
            answer.setException(std::make_exception_ptr(Failure("The answer never came.")));
        } else {
            answer.setValue(7);
        }
        turnScopeLoop();
        EXPECT_EQ(clock.nextDueIn(), std::nullopt);
        clock.advance(1s);
        EXPECT_TRUE(failures.empty()) << "a cancellation is no failure";
    }
}

// The owner's going ends every frame it started: a frame parked on a wait that takes the token
// ends within a turn of the event loop, one parked on a guarded step as soon as the step ends;
// none of them runs on into the owner (the sanitized run sees any that does).
TEST(TaskScope, TheOwnersGoingEndsEveryFrameItStarted) {
    struct Works {
        TaskScope scope;
        std::vector<std::string> heard;

        QCoro::Task<> delayed(test::FakeClock &clock) {
            co_await clock.delay(1h, scope.token());
            heard.push_back("delayed");
        }
        QCoro::Task<> nested(test::FakeClock &clock) {
            co_await delayed(clock);
            heard.push_back("nested");
        }
        QCoro::Task<> answered(OneShot<int> answer) {
            heard.push_back("answer " + std::to_string(co_await scope.guard(valueOf(answer))));
        }
    };
    test::FakeClock clock(test::FakeClock::Mode::manual);
    OneShot<int> answer;
    std::vector<std::exception_ptr> failures;
    const auto sink = [&failures](const std::exception_ptr &error) { failures.push_back(error); };
    auto owner = std::make_unique<Works>();
    owner->scope.start(owner->delayed(clock), sink);
    owner->scope.start(owner->nested(clock), sink);
    owner->scope.start(owner->answered(answer), sink);
    const std::weak_ptr<const int> frames = owner->scope.frames();
    EXPECT_EQ(*frames.lock(), 3);

    owner.reset();
    turnScopeLoop();
    ASSERT_FALSE(frames.expired()) << "the guarded step still runs, and its frame with it";
    EXPECT_EQ(*frames.lock(), 1);
    EXPECT_EQ(clock.nextDueIn(), std::nullopt);

    answer.setValue(7);
    turnScopeLoop();
    EXPECT_TRUE(frames.expired());
    EXPECT_TRUE(failures.empty()) << "a cancellation is no failure";
}

TEST(TaskScope, AFailureOfTheWorkReachesItsSinkAndABoundCallbackGoesQuietWithTheOwner) {
    std::vector<QString> failures;
    int calls = 0;
    std::function<void(int)> callback;
    {
        TaskScope scope;
        scope.start([]() -> QCoro::Task<> {
            throw Failure("The list could not be read.");
            co_return;
        }(), [&failures](const std::exception_ptr &error) { failures.push_back(errorText(error)); });
        callback = scope.bind(std::function<void(int)>([&calls](int n) { calls += n; }));
        callback(2);
    }
    callback(3);
    EXPECT_EQ(failures, std::vector<QString>{QStringLiteral("The list could not be read.")});
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace kavrin
