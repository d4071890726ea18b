#pragma once

#include "input_backend.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace kavrin::localserver {

// How long typing `characters` takes with a pause of `delaySeconds` after each, to the microsecond.
std::chrono::microseconds typingTime(std::size_t characters, double delaySeconds);
// A time in seconds as a message gives it: as exact as it is, to the microsecond ("60.03", "61").
std::string secondsText(std::chrono::microseconds time);

// Runs UI and input actions one at a time on a thread of their own, in the order they arrived, while
// the other requests go on in parallel on the server's threads. Each waiting action holds one of
// those threads, so only a few may wait: beyond that a new action is refused (QueueFull) and the
// file requests always find a free thread. Typing is bounded as a whole too: what is queued or
// under way may add up to `maxTyping`, so that long texts can't hold every other action for long.
class UiActionQueue {
public:
    struct QueueFull : std::runtime_error {
        QueueFull() : std::runtime_error("too many input actions are waiting; try again") {}
    };
    struct TooMuchTyping : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    explicit UiActionQueue(std::size_t maxWaiting = 4, std::chrono::microseconds maxTyping = kMaxActionTime);
    ~UiActionQueue();
    UiActionQueue(const UiActionQueue &) = delete;
    UiActionQueue &operator=(const UiActionQueue &) = delete;

    // Queues the action and waits for it; its exception reaches the caller. `typing` is how long
    // the action types: refused (TooMuchTyping) when that with the typing queued or under way
    // would take longer than the bound.
    void run(std::function<void()> action, std::chrono::microseconds typing = {});

    // Actions queued and not yet started.
    std::size_t waitingCount();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t maxWaiting_;
    std::chrono::microseconds maxTyping_;
    std::chrono::microseconds queuedTyping_{0}; // waiting or under way
    std::deque<std::packaged_task<void()>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace kavrin::localserver
