/*
 * Exercises OneShot, an event completed once with a value or an exception and awaited by
 * coroutines. Small listener coroutines record what they heard in a Heard, and the tests complete
 * the event before or after the waits begin. A waiter already suspended at completion is resumed
 * by a later turn of the event loop, so the tests look at Heard both before and after
 * processEvents. One kind of waiter can have its frame destroyed in mid-wait, to show that such a
 * waiter is not resumed.
 */
#include "base/async/one_shot.h"

#include "base/async/errors.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <cctype>
#include <coroutine>
#include <exception>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace kavrin {
namespace {

// What one waiter saw: nothing yet, a value, or a failure's text.
struct Heard {
    bool done = false;
    std::optional<int> value;
    std::string failure;
};

// The event is taken by value, so the coroutine frame holds its own handle while it waits. Heard
// is a reference and has to outlive the wait.
QCoro::Task<> listen(OneShot<int> event, Heard &heard) {
    try {
        heard.value = co_await event.wait();
    } catch (const std::exception &error) {
        heard.failure = error.what();
    }
    heard.done = true;
}

QCoro::Task<> listenVoid(OneShot<void> event, Heard &heard) {
    try {
        co_await event.wait();
    } catch (const std::exception &error) {
        heard.failure = error.what();
    }
    heard.done = true;
}

// A waiter whose owner can destroy its frame while it waits, as an async generator's owner can;
// a QCoro::Task never does (a dropped task runs on by itself).
struct OwnedWaiter {
    struct promise_type {
        OwnedWaiter get_return_object() {
            return OwnedWaiter{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        // The body runs up to its co_await within the call itself, so the waiter is already
        // waiting when listenOwned returns.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Stopping at the end keeps the finished frame allocated, so the destructor's destroy() is
        // valid whether the body finished or not.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    explicit OwnedWaiter(std::coroutine_handle<promise_type> frame) : frame(frame) {}
    // Empties the source handle; otherwise both objects would destroy the same frame.
    OwnedWaiter(OwnedWaiter &&other) noexcept : frame(std::exchange(other.frame, {})) {}
    ~OwnedWaiter() {
        if (frame) {
            frame.destroy();
        }
    }
    std::coroutine_handle<promise_type> frame;
};

OwnedWaiter listenOwned(OneShot<int> event, Heard &heard) {
    heard.value = co_await event.wait();
    heard.done = true;
}

void turnLoopOnce() { QCoreApplication::processEvents(); }

// How the result comes and who is waiting for it.
struct Case {
    const char *name;
    int waiters;
    bool setBeforeWaiting;
    bool fail;
    int droppedWaiter; // -1: none; this waiter's coroutine is destroyed before the result comes
};

class OneShotTest : public testing::TestWithParam<Case> {};

TEST_P(OneShotTest, EveryWaiterStillThereHearsTheResultFromTheEventLoop) {
    const Case &c = GetParam();
    OneShot<int> event;
    // Later results must be refused and must not replace the first: waiters still hear 42 or "went
    // wrong", never 7 or "later".
    const auto complete = [&] {
        const bool first = c.fail ? event.setException(std::make_exception_ptr(Failure("went wrong")))
                                  : event.setValue(42);
        EXPECT_TRUE(first);
        // Only the first result counts.
        EXPECT_FALSE(event.setValue(7));
        EXPECT_FALSE(event.setException(std::make_exception_ptr(Failure("later"))));
        EXPECT_TRUE(event.isSet());
    };
    if (c.setBeforeWaiting) {
        complete();
    }
    // Sized once and never grown, since the coroutines keep references to its elements.
    std::vector<Heard> heard(c.waiters);
    std::vector<QCoro::Task<>> tasks;
    std::optional<OwnedWaiter> owned;
    for (int i = 0; i < c.waiters; ++i) {
        if (i == c.droppedWaiter) {
            owned.emplace(listenOwned(event, heard[i]));
        } else {
            tasks.push_back(listen(event, heard[i]));
        }
    }
    // Destroys the dropped waiter's frame while it is suspended, before complete() runs below.
    owned.reset();
    // With the result set beforehand the loop is not turned here, so the checks below require
    // those waiters to have finished without suspending.
    if (!c.setBeforeWaiting) {
        for (const auto &one : heard) {
            EXPECT_FALSE(one.done);
        }
        complete();
        // Nobody runs inside the call that completed it.
        for (const auto &one : heard) {
            EXPECT_FALSE(one.done);
        }
        turnLoopOnce();
    }
    for (int i = 0; i < c.waiters; ++i) {
        SCOPED_TRACE(i);
        if (i == c.droppedWaiter) {
            EXPECT_FALSE(heard[i].done);
            continue;
        }
        ASSERT_TRUE(heard[i].done);
        if (c.fail) {
            EXPECT_EQ(heard[i].failure, "went wrong");
            EXPECT_FALSE(heard[i].value);
        } else {
            EXPECT_EQ(heard[i].value, 42);
            EXPECT_TRUE(heard[i].failure.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneShot, OneShotTest,
    testing::Values(Case{"one waiter, value", 1, false, false, -1},
                    Case{"one waiter, failure", 1, false, true, -1},
                    Case{"result before the wait", 1, true, false, -1},
                    Case{"failure before the wait", 1, true, true, -1},
                    Case{"two waiters, value", 2, false, false, -1},
                    Case{"two waiters, failure", 2, false, true, -1},
                    Case{"first of two waiters gone first", 2, false, false, 0},
                    Case{"only waiter gone first, failure", 1, false, true, 0}),
    [](const testing::TestParamInfo<Case> &info) {
        std::string name = info.param.name;
        // GoogleTest allows only letters, digits and underscores in these names: "one waiter,
        // value" becomes "one_waiter__value".
        for (char &ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(OneShot, AWaiterGoneAfterTheResultButBeforeItsTurnIsSkipped) {
    OneShot<int> event;
    Heard heard;
    std::optional<OwnedWaiter> waiter = listenOwned(event, heard);
    event.setValue(1);
    // The resume is on its way when the waiting coroutine goes.
    waiter.reset();
    turnLoopOnce();
    EXPECT_FALSE(heard.done);
}

TEST(OneShot, TheEventOutlivesTheSideThatCompletesIt) {
    Heard heard;
    std::optional<QCoro::Task<>> task;
    {
        // Both handles go at the end of this block, before the loop turns. Only what the waiting
        // coroutine and the queued resume hold can keep the event's state alive.
        OneShot<void> event;
        task = listenVoid(event, heard);
        // A copy refers to the same event, so completing it wakes the waiter that was given the
        // original.
        OneShot<void> completer = event;
        EXPECT_TRUE(completer.setValue());
    }
    turnLoopOnce();
    EXPECT_TRUE(heard.done);
    EXPECT_TRUE(heard.failure.empty());
}

} // namespace
} // namespace kavrin
