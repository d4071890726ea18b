/*
 * Checks that the mutex hands its lock on in the order it was asked for, passes over a waiter that
 * was dropped, and is released once per guard. Each take() call starts a coroutine that waits for
 * the lock, writes its name into `turns` and parks the guard in an optional owned by the test.
 * Resetting that optional releases the lock, and turning the event loop lets the next waiter run
 * before the order is compared.
 */
#include "base/async/async_mutex.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavrin {
namespace {

// Runs several passes, because resuming one waiter may queue further work that has to run before
// the test looks.
void turnEventLoop() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Takes the lock, notes its turn and keeps the guard in `held` until the test drops it.
QCoro::Task<> take(AsyncMutex &mutex, std::string name, std::vector<std::string> &turns,
                   std::optional<AsyncMutex::Guard> &held) {
    // The coroutine goes on after the caller has dropped its task, so `mutex`, `turns` and `held`
    // must outlive the wait. The name is taken by value for the same reason.
    AsyncMutex::Guard guard = co_await mutex.lock();
    turns.push_back(name);
    held.emplace(std::move(guard));
}

TEST(AsyncMutex, HandsTheLockOnInTheOrderItWasAskedFor) {
    AsyncMutex mutex;
    std::vector<std::string> turns;
    std::optional<AsyncMutex::Guard> first;
    std::optional<AsyncMutex::Guard> second;
    std::optional<AsyncMutex::Guard> third;
    take(mutex, "first", turns, first);
    take(mutex, "second", turns, second);
    take(mutex, "third", turns, third);
    turnEventLoop();
    EXPECT_EQ(turns, std::vector<std::string>{"first"});

    first.reset();
    turnEventLoop();
    EXPECT_EQ(turns, (std::vector<std::string>{"first", "second"}));

    // A late caller queues behind the one still waiting.
    std::optional<AsyncMutex::Guard> late;
    // At this point "second" holds the lock and "third" waits, so "late" must come after both.
    take(mutex, "late", turns, late);
    second.reset();
    turnEventLoop();
    third.reset();
    turnEventLoop();
    EXPECT_EQ(turns, (std::vector<std::string>{"first", "second", "third", "late"}));
    late.reset();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, SkipsAWaiterThatWentAway) {
    AsyncMutex mutex;
    std::vector<std::string> turns;
    std::optional<AsyncMutex::Guard> holder;
    std::optional<AsyncMutex::Guard> after;
    take(mutex, "holder", turns, holder);
    { auto dropped = mutex.lock(); } // nobody awaits it: its guard goes as soon as it comes
    take(mutex, "after", turns, after);

    holder.reset();
    turnEventLoop();
    // The dropped request stood between these two; had it kept the lock, "after" would never get
    // its turn.
    EXPECT_EQ(turns, (std::vector<std::string>{"holder", "after"}));
    after.reset();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, AGuardMovedOrUnlockedEarlyReleasesOnce) {
    AsyncMutex mutex;
    std::vector<std::string> turns;
    std::optional<AsyncMutex::Guard> holder;
    std::optional<AsyncMutex::Guard> next;
    take(mutex, "holder", turns, holder);
    take(mutex, "next", turns, next);

    AsyncMutex::Guard moved = std::move(*holder);
    holder.reset(); // the moved-from guard holds nothing
    turnEventLoop();
    EXPECT_EQ(turns, std::vector<std::string>{"holder"});

    // The first call passes the lock to "next". The second must do nothing, or it would release a
    // lock that this guard no longer holds.
    moved.unlock();
    moved.unlock();
    turnEventLoop();
    EXPECT_EQ(turns, (std::vector<std::string>{"holder", "next"}));
    EXPECT_TRUE(mutex.isLocked());
    next.reset();
    EXPECT_FALSE(mutex.isLocked());
}

} // namespace
} // namespace kavrin
