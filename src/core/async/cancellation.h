#pragma once

#include "core/async/errors.h"

#include <memory>

namespace kavrin {

// The owner's side of a cancellation: it hands out tokens and calls them off once.
class CancellationSource;

// Read at a long operation's own check points: once cancelled, the operation stops there with a
// CancelledError, so a step already running in the DAW finishes. A default token is never
// cancelled. Copies share their source's state, and a token outlives its source safely.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancellationRequested() const { return state_ && *state_; }
    // Throws CancelledError with `text` once cancellation is requested.
    void throwIfCancellationRequested(const char *text = "The operation was cancelled.") const {
        if (isCancellationRequested()) {
            throw CancelledError(text);
        }
    }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<const bool> state) : state_(std::move(state)) {}

    std::shared_ptr<const bool> state_;
};

class CancellationSource {
public:
    CancellationSource() : state_(std::make_shared<bool>(false)) {}

    CancellationToken token() const { return CancellationToken(state_); }
    void cancel() { *state_ = true; }
    bool isCancelled() const { return *state_; }

private:
    std::shared_ptr<bool> state_;
};

} // namespace kavrin
