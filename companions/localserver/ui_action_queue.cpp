/*
 * Runs UI actions one after another: run() wraps a function in a task, queues it and blocks on its
 * future, while one worker thread takes tasks from the front. The mutex guards the queue, the
 * typing total and the stop flag, but actions run outside it, so other callers can queue or be
 * refused meanwhile. The free functions beside it work out and print typing times and pause in a
 * way that notices a stop.
 */
#include "ui_action_queue.h"

#include "input_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kavrin::localserver {

std::chrono::microseconds typingTime(std::size_t characters, double delaySeconds) {
    return std::chrono::microseconds(std::llround(static_cast<double>(characters) * delaySeconds * 1e6));
}

// 60,030,000 µs gives "60" and ".030000", trimmed to "60.03". Whole seconds skip the trimming,
// which would otherwise turn "60" into "6".
std::string secondsText(std::chrono::microseconds time) {
    const auto micros = time.count();
    std::string text = std::to_string(micros / 1'000'000);
    if (const auto fraction = micros % 1'000'000; fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof(digits), ".%06lld", static_cast<long long>(fraction));
        text += digits;
        text.erase(text.find_last_not_of('0') + 1);
    }
    return text;
}

// A stop is noticed within about one 20 ms slice. The last test catches a stop during the final
// slice, and makes a zero length test once too.
bool pauseUnlessStopped(std::chrono::duration<double> length, const ActionStop &stop, const Sleep &sleep) {
    constexpr std::chrono::duration<double> slice = std::chrono::milliseconds(20);
    while (length.count() > 0) {
        if (stop()) {
            return false;
        }
        const auto step = std::min(length, slice);
        sleep(step);
        length -= step;
    }
    return !stop();
}

UiActionQueue::UiActionQueue(std::size_t maxWaiting, std::chrono::microseconds maxTyping)
    : maxWaiting_(maxWaiting), maxTyping_(maxTyping), worker_([this] { work(); }) {}

UiActionQueue::~UiActionQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void UiActionQueue::run(std::function<void()> action, std::chrono::microseconds typing) {
    // The typing counts until its action has ended, however that ends.
    std::packaged_task<void()> task([this, action = std::move(action), typing] {
        // Destroyed before the future becomes ready, so a caller back from run() finds its typing
        // already released, even after an exception.
        struct Counted {
            UiActionQueue &queue;
            std::chrono::microseconds typing;
            ~Counted() {
                const std::lock_guard lock(queue.mutex_);
                queue.queuedTyping_ -= typing;
            }
        } counted{*this, typing};
        action();
    });
    std::future<void> done = task.get_future();
    {
        const std::lock_guard lock(mutex_);
        if (queue_.size() >= maxWaiting_) {
            throw QueueFull();
        }
        // Actions that type nothing pass even when the typing bound is used up.
        if (typing.count() > 0 && queuedTyping_ + typing > maxTyping_) {
            throw TooMuchTyping("typing this text would take " + secondsText(typing) + " s after the " +
                                secondsText(queuedTyping_) + " s of typing already waiting or under way; typing queued " +
                                "together may take at most " + secondsText(maxTyping_) + " s; try again later");
        }
        queuedTyping_ += typing;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    // Rethrows what the action threw. An action must not call run() on its own queue: the worker
    // would wait for itself.
    done.get();
}

std::size_t UiActionQueue::waitingCount() {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}

void UiActionQueue::work() {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Empty here means stopping: tasks still queued at destruction run first, so their
            // callers get an answer.
            if (queue_.empty()) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

} // namespace kavrin::localserver
