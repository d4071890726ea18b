#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace kavrin::localserver {

// Runs UI and input actions one at a time on a thread of their own, in the order they arrived, while
// the other requests go on in parallel on the server's threads.
class UiActionQueue {
public:
    UiActionQueue();
    ~UiActionQueue();
    UiActionQueue(const UiActionQueue &) = delete;
    UiActionQueue &operator=(const UiActionQueue &) = delete;

    // Queues the action and waits for it; its exception reaches the caller.
    void run(std::function<void()> action);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace kavrin::localserver
