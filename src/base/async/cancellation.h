#pragma once

#include "base/async/errors.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace kavrin {

namespace cancellation_detail {

struct State {
    bool cancelled = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

} // namespace cancellation_detail

// The owner's side of a cancellation: it hands out tokens and calls them off once.
class CancellationSource;

// Keeps a cancellation callback registered; dropping it unregisters the callback, so a wait that
// ended by itself is never told of a later cancellation. Move-only.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration &&other) noexcept
        : state_(std::move(other.state_)), id_(other.id_) {}
    CancellationRegistration &operator=(CancellationRegistration &&other) noexcept {
        if (this != &other) {
            reset();
            state_ = std::move(other.state_);
            id_ = other.id_;
        }
        return *this;
    }
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;
    ~CancellationRegistration() { reset(); }

    void reset() {
        if (const auto state = std::exchange(state_, {}).lock()) {
            state->callbacks.erase(id_);
        }
    }

private:
    friend class CancellationToken;
    CancellationRegistration(std::weak_ptr<cancellation_detail::State> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}

    std::weak_ptr<cancellation_detail::State> state_;
    std::uint64_t id_ = 0;
};

// Read at a long operation's own check points: once cancelled, the operation stops there with a
// CancelledError, so a step already running in the DAW finishes. A wait that can be called off
// (a delay on the clock) registers a callback and ends at once. A default token is never
// cancelled. Copies share their source's state, and a token outlives its source safely.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancellationRequested() const { return state_ && state_->cancelled; }
    // Throws CancelledError with `text` once cancellation is requested.
    void throwIfCancellationRequested(const char *text = "The operation was cancelled.") const {
        if (isCancellationRequested()) {
            throw CancelledError(text);
        }
    }

    // Calls `callback` once when cancellation is requested while the registration is kept. Not
    // called when it already was: check isCancellationRequested() first.
    [[nodiscard]] CancellationRegistration onCancellation(std::function<void()> callback) const {
        if (!state_ || state_->cancelled) {
            return {};
        }
        const std::uint64_t id = state_->nextId++;
        state_->callbacks.emplace(id, std::move(callback));
        return CancellationRegistration(state_, id);
    }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<cancellation_detail::State> state) : state_(std::move(state)) {}

    std::shared_ptr<cancellation_detail::State> state_;
};

class CancellationSource {
public:
    CancellationSource() : state_(std::make_shared<cancellation_detail::State>()) {}

    CancellationToken token() const { return CancellationToken(state_); }
    void cancel() {
        if (state_->cancelled) {
            return;
        }
        state_->cancelled = true;
        // Taken out first: a callback may drop registrations of its own.
        auto callbacks = std::exchange(state_->callbacks, {});
        for (auto &[id, callback] : callbacks) {
            callback();
        }
    }
    bool isCancelled() const { return state_->cancelled; }

private:
    std::shared_ptr<cancellation_detail::State> state_;
};

} // namespace kavrin
