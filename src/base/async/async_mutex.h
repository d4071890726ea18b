#pragma once

#include "base/async/one_shot.h"

#include <QCoroTask>

#include <deque>
#include <memory>

namespace kavrin {

// One holder at a time, the others waiting their turn in the order they asked. lock() completes
// with a guard; dropping the guard hands the lock to the next waiter still there (a waiter whose
// task went away is skipped). UI thread only. The guard may outlive the mutex.
class AsyncMutex {
    struct State;

public:
    class Guard {
    public:
        Guard(Guard &&other) noexcept;
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard();

        // Hands the lock on now rather than at the end of the scope.
        void unlock();

    private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    AsyncMutex();

    // Completes once every earlier caller has dropped its guard.
    QCoro::Task<Guard> lock();
    bool isLocked() const;

private:
    std::shared_ptr<State> state_;
};

} // namespace kavrin
