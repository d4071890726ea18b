#include "ui_action_queue.h"

#include "input_backend.h"

#include <algorithm>

namespace kavrin::localserver {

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

UiActionQueue::UiActionQueue(std::size_t maxWaiting) : maxWaiting_(maxWaiting), worker_([this] { work(); }) {}

UiActionQueue::~UiActionQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void UiActionQueue::run(std::function<void()> action) {
    std::packaged_task<void()> task(std::move(action));
    std::future<void> done = task.get_future();
    {
        const std::lock_guard lock(mutex_);
        if (queue_.size() >= maxWaiting_) {
            throw QueueFull();
        }
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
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
