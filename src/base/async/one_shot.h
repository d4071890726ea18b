#pragma once

#include "base/async/cancellation.h"

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kavrin {

namespace one_shot_detail {

// One waiter's place in line. Its coroutine clears it when it is destroyed before it is resumed,
// so a resume already on its way finds nobody and does nothing.
struct WaiterSlot {
    std::coroutine_handle<> handle;
};

// Resumes the slot's coroutine from the UI thread's event loop, never from inside the caller.
void resumeLater(std::shared_ptr<WaiterSlot> slot);

struct StateBase {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::shared_ptr<WaiterSlot>> waiters;

    void release() {
        for (auto &slot : std::exchange(waiters, {})) {
            resumeLater(std::move(slot));
        }
    }
};

template<typename T>
struct State : StateBase {
    std::optional<T> value;
};

template<>
struct State<void> : StateBase {};

template<typename T>
class Awaiter {
public:
    explicit Awaiter(std::shared_ptr<State<T>> state) : state_(std::move(state)) {}
    Awaiter(const Awaiter &) = delete;
    Awaiter &operator=(const Awaiter &) = delete;
    ~Awaiter() {
        if (slot_) {
            slot_->handle = {};
        }
    }

    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> waiter) {
        slot_ = std::make_shared<WaiterSlot>(WaiterSlot{waiter});
        state_->waiters.push_back(slot_);
    }
    T await_resume() const {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *state_->value;
        }
    }

private:
    std::shared_ptr<State<T>> state_;
    std::shared_ptr<WaiterSlot> slot_;
};

template<typename T>
class OneShotBase {
public:
    bool isSet() const { return state_->done; }

    // Completes with a failure that each waiter gets as the exception of its co_await. Only the
    // first completion counts; false for any later one.
    bool setException(std::exception_ptr error) {
        if (state_->done) {
            return false;
        }
        state_->error = std::move(error);
        finish();
        return true;
    }

    // co_await x.wait() gives the value (a copy for each waiter) or rethrows the failure.
    Awaiter<T> wait() const { return Awaiter<T>(state_); }

    // Completes with CancelledError(`text`) once `cancel` is requested, unless completed before:
    // at once when it already is, otherwise while the registration is kept.
    [[nodiscard]] CancellationRegistration failOnCancellation(const CancellationToken &cancel,
                                                              const char *text = "The wait was called off.") {
        if (cancel.isCancellationRequested()) {
            setException(std::make_exception_ptr(CancelledError(text)));
            return {};
        }
        return cancel.onCancellation([state = state_, text] {
            if (!state->done) {
                state->error = std::make_exception_ptr(CancelledError(text));
                state->done = true;
                state->release();
            }
        });
    }

protected:
    void finish() {
        state_->done = true;
        state_->release();
    }

    std::shared_ptr<State<T>> state_ = std::make_shared<State<T>>();
};

} // namespace one_shot_detail

// A result that comes once, a value or a failure, for any number of waiters. Copies share one
// state, so the side that completes and the side that waits each keep their own copy and either
// may go first. Waiters resume from the event loop of the UI thread, never inside the call that
// completes, so the completer runs on undisturbed; a waiter destroyed before then is skipped. A
// result set before anyone waits is there at once. UI thread only.
template<typename T>
class OneShot : public one_shot_detail::OneShotBase<T> {
public:
    bool setValue(T value) {
        if (this->state_->done) {
            return false;
        }
        this->state_->value.emplace(std::move(value));
        this->finish();
        return true;
    }
};

template<>
class OneShot<void> : public one_shot_detail::OneShotBase<void> {
public:
    bool setValue() {
        if (state_->done) {
            return false;
        }
        finish();
        return true;
    }
};

// How long the UI thread's event loop has been on its current turn.
std::chrono::milliseconds turnAge();

// co_await nextTurn() lets the event loop run (timers, input, paints) before the coroutine goes
// on, so long work on the UI thread can be cut into slices; a coroutine destroyed meanwhile is
// skipped.
class NextTurn {
public:
    NextTurn() = default;
    NextTurn(const NextTurn &) = delete;
    NextTurn &operator=(const NextTurn &) = delete;
    ~NextTurn() {
        if (slot_) {
            slot_->handle = {};
        }
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        slot_ = std::make_shared<one_shot_detail::WaiterSlot>(one_shot_detail::WaiterSlot{waiter});
        one_shot_detail::resumeLater(slot_);
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<one_shot_detail::WaiterSlot> slot_;
};

inline NextTurn nextTurn() { return {}; }

} // namespace kavrin
