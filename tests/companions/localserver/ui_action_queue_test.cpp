#include "ui_action_queue.h"

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using localserver::UiActionQueue;

void waitUntil(const std::function<bool()> &condition) {
    while (!condition()) {
        std::this_thread::yield();
    }
}

TEST(UiActionQueue, RunsActionsOneAtATimeInArrivalOrderAndRefusesAPileUp) {
    UiActionQueue queue(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<int> order;
    std::atomic<bool> firstRunning{false};

    std::thread first([&] {
        queue.run([&] {
            firstRunning = true;
            released.wait();
            order.push_back(1);
        });
    });
    waitUntil([&] { return firstRunning.load(); });
    std::thread second([&] { queue.run([&] { order.push_back(2); }); });
    waitUntil([&] { return queue.waitingCount() == 1; });
    std::thread third([&] { queue.run([&] { order.push_back(3); }); });
    waitUntil([&] { return queue.waitingCount() == 2; });

    EXPECT_THROW(queue.run([&] { order.push_back(4); }), UiActionQueue::QueueFull);

    release.set_value();
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(UiActionQueue, HandsTheActionsFailureToItsCaller) {
    UiActionQueue queue;
    EXPECT_THROW(queue.run([] { throw std::runtime_error("no key"); }), std::runtime_error);
    bool ran = false;
    queue.run([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace kavrin
