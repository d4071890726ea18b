#include "base/async/detached.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

QCoro::Task<int> failAfterDelay(Clock &clock, QString text) {
    co_await clock.delay(std::chrono::milliseconds(10));
    throw Failure(text);
}

QCoro::Task<> succeedAfterDelay(Clock &clock, bool &done) {
    co_await clock.delay(std::chrono::milliseconds(10));
    done = true;
}

TEST(StartDetached, AFailureReachesTheUncaughtErrorHandler) {
    QStringList reported;
    const auto previous = setUncaughtErrorHandler(
        [&](const QString &text, const QString &stack) {
            reported << text;
            EXPECT_FALSE(stack.isEmpty());
        });
    SystemClock clock;
    startDetached(failAfterDelay(clock, u"boom"_s));
    EXPECT_TRUE(reported.isEmpty()); // still waiting on its delay
    EXPECT_TRUE(test::spinUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QStringList{u"boom"_s});
    setUncaughtErrorHandler(previous);
}

TEST(StartDetached, ASuccessReportsNothing) {
    int reports = 0;
    const auto previous = setUncaughtErrorHandler([&](const QString &, const QString &) { ++reports; });
    test::FakeClock clock;
    bool done = false;
    startDetached(succeedAfterDelay(clock, done));
    EXPECT_TRUE(done);
    EXPECT_EQ(reports, 0);
    setUncaughtErrorHandler(previous);
}

// Work called off when its owner or its clock went has ended, not failed: a later test's (or the
// app's) uncaught-error handler never hears of it.
TEST(StartDetached, ACancellationIsLoggedAsItsEndAndReportsNothing) {
    QStringList reported;
    const auto previous = setUncaughtErrorHandler([&](const QString &text, const QString &) { reported << text; });
    test::LogCapture log;
    auto clock = std::make_unique<test::FakeClock>(test::FakeClock::Mode::manual);
    bool done = false;
    startDetached(succeedAfterDelay(*clock, done));
    clock.reset();
    ASSERT_TRUE(test::spinUntil([&] { return log.contains(u"Stopped: "_s); }));
    setUncaughtErrorHandler(previous);
    EXPECT_FALSE(done);
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u", "_s).toStdString();
}

// The app's owner of detached work: ending it calls off what takes its token and completes once
// every start has ended, whatever the rest was waiting for; what outlasts the grace is logged.
TEST(DetachedWork, EndingCallsOffTheWorkAndWaitsForEveryStartToEnd) {
    test::LogCapture log;
    test::FakeClock clock(test::FakeClock::Mode::manual);
    DetachedWork work;
    bool loopEnded = false;
    // A loop that runs as long as the app: it passes the owner's token to its pauses.
    startDetached([](Clock &clock, CancellationToken quit, bool &ended) -> QCoro::Task<> {
        const struct Mark {
            bool &ended;
            ~Mark() { ended = true; }
        } mark{ended};
        for (;;) {
            co_await clock.delay(std::chrono::seconds(5), quit);
        }
    }(clock, detachedWorkToken(), loopEnded));
    // A step that takes no token: ending waits for it.
    OneShot<void> reply;
    bool stepDone = false;
    startDetached([](OneShot<void> reply, bool &done) -> QCoro::Task<> {
        co_await reply.wait();
        done = true;
    }(reply, stepDone));
    ASSERT_EQ(work.running(), 2);

    auto ending = work.endAll(clock, std::chrono::seconds(3));
    ASSERT_TRUE(test::spinUntil([&] { return loopEnded; }));
    EXPECT_EQ(work.running(), 1);
    EXPECT_FALSE(ending.isReady());
    reply.setValue();
    EXPECT_TRUE(test::runTask(std::move(ending)));
    EXPECT_TRUE(stepDone);
    EXPECT_EQ(work.running(), 0);
    EXPECT_FALSE(log.contains(u"had not ended"_s));
}

TEST(DetachedWork, WorkThatOutlastsTheGraceIsLoggedAndLeft) {
    test::LogCapture log;
    test::FakeClock clock; // the grace passes at once
    OneShot<void> reply;
    {
        DetachedWork work;
        startDetached([](OneShot<void> reply) -> QCoro::Task<> { co_await reply.wait(); }(reply));
        EXPECT_FALSE(test::runTask(work.endAll(clock, std::chrono::seconds(3))));
        EXPECT_EQ(work.running(), 1);
        EXPECT_TRUE(log.contains(u"1 pieces of work started without waiting had not ended 3000 ms after"_s));
    }
    reply.setValue();
    QCoreApplication::processEvents();
}

// Owners nest: a start goes to the newest one still there, and back to the one before once it went.
TEST(DetachedWork, StartsGoToTheNewestOwnerStillThere) {
    test::FakeClock clock(test::FakeClock::Mode::manual);
    DetachedWork outer;
    {
        DetachedWork inner;
        EXPECT_EQ(&DetachedWork::current(), &inner);
        startDetached(clock.delay(std::chrono::seconds(1), detachedWorkToken()));
        EXPECT_EQ(inner.running(), 1);
        EXPECT_EQ(outer.running(), 0);
        EXPECT_TRUE(test::runTask(inner.endAll(clock, std::chrono::seconds(3))));
    }
    EXPECT_EQ(&DetachedWork::current(), &outer);
    startDetached(clock.delay(std::chrono::seconds(1), detachedWorkToken()));
    EXPECT_EQ(outer.running(), 1);
    EXPECT_TRUE(test::runTask(outer.endAll(clock, std::chrono::seconds(3))));
}

TEST(StartDetached, TheDefaultHandlerLogsOneErrorLine) {
    test::LogCapture log;
    test::FakeClock clock;
    startDetached([]() -> QCoro::Task<> { throw std::runtime_error("plain failure"); co_return; }());
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().contains(u"[ERROR  ] [App] Uncaught error: plain failure"_s));
    EXPECT_EQ(uncaughtErrorText(u"E"_s, u"#0 f"_s), u"Uncaught error: E\n#0 f"_s);
}

TEST(FakeClock, RecordsDelaysAndHoldsAfterTheChosenCount) {
    test::FakeClock clock;
    clock.holdAfter(2);
    int passes = 0;
    startDetached([](Clock &c, int &n) -> QCoro::Task<> {
        for (;;) {
            ++n;
            co_await c.delay(std::chrono::milliseconds(5000));
        }
    }(clock, passes));
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(clock.delays().size(), 3u);
    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 5, 1), QTime(14, 3, 17, 123)));
}

} // namespace
} // namespace kavrin
