#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kavrin::localserver {

// Runs UI and input actions one at a time on a thread of their own, in the order they arrived, while
// the other requests go on in parallel on the server's threads. Each waiting action holds one of
// those threads, so only a few may wait: beyond that a new action is refused (QueueFull) and the
// file requests always find a free thread.
class UiActionQueue {
public:
    struct QueueFull : std::runtime_error {
        QueueFull() : std::runtime_error("too many input actions are waiting; try again") {}
    };

    explicit UiActionQueue(std::size_t maxWaiting = 4);
    ~UiActionQueue();
    UiActionQueue(const UiActionQueue &) = delete;
    UiActionQueue &operator=(const UiActionQueue &) = delete;

    // Queues the action and waits for it; its exception reaches the caller.
    void run(std::function<void()> action);

    // Actions queued and not yet started.
    std::size_t waitingCount();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t maxWaiting_;
    std::deque<std::packaged_task<void()>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace kavrin::localserver
