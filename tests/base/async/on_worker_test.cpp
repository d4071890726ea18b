/*
 * Checks that onWorker runs a callable on another thread and brings its result back without
 * copying it, and that it accepts a callable which can be moved but not copied. Each test waits
 * for the task with runTask and then inspects the result on its own thread.
 */
#include "base/async/on_worker.h"

#include "run_task.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace kavrin {
namespace {

// A result that counts its copies, as a parsed answer's tree would cost them.
struct Counted {
    std::vector<int> values;
    int *copies = nullptr;
    Qt::HANDLE madeOn = nullptr;

    Counted(std::vector<int> v, int *c) : values(std::move(v)), copies(c), madeOn(QThread::currentThreadId()) {}
    // Copies raise the shared counter and moves leave it alone, so a count of 0 means the result
    // was moved all the way.
    Counted(const Counted &other) : values(other.values), copies(other.copies), madeOn(other.madeOn) { ++*copies; }
    Counted(Counted &&) noexcept = default;
    Counted &operator=(const Counted &) = delete;
    Counted &operator=(Counted &&) noexcept = default;
};

TEST(OnWorker, TheResultIsMadeOnAWorkerAndReachesTheCallerUncopied) {
    int copies = 0;
    const Counted got = test::runTask(onWorker([&copies] { return Counted({1, 2, 3}, &copies); }));
    EXPECT_EQ(got.values, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(got.madeOn, QThread::currentThreadId());
    EXPECT_EQ(copies, 0);
}

TEST(OnWorker, AMoveOnlyWorkRunsOnce) {
    auto held = std::make_unique<int>(7);
    int runs = 0;
    // Capturing the unique_ptr makes the lambda move-only, so a copy inside onWorker would not
    // compile. One run gives 7 * 6 = 42.
    const int got = test::runTask(onWorker([held = std::move(held), &runs]() mutable {
        ++runs;
        return *held * 6;
    }));
    EXPECT_EQ(got, 42);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace kavrin
