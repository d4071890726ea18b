#pragma once

#include "base/async/cancellation.h"
#include "base/async/errors.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kavrin {

// Awaits `step`, then runs `check`, which may throw in place of the step's result or failure: a
// wait whose holder went while it ran must not hand the caller what it brought.
template<typename T, typename Check>
QCoro::Task<T> awaitThenCheck(QCoro::Task<T> step, Check check) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(step);
        } catch (...) {
            failure = std::current_exception();
        }
        check();
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await std::move(step));
        } catch (...) {
            failure = std::current_exception();
        }
        check();
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return std::move(*value);
    }
}

// Awaits `step` and then, when `owned` was cancelled meanwhile, ends with CancelledError instead
// of its result or its failure: the code after the wait never runs on into an owner that went.
template<typename T>
QCoro::Task<T> whileOwned(CancellationToken owned, QCoro::Task<T> step) {
    static constexpr const char *gone = "Its owner went.";
    owned.throwIfCancellationRequested(gone);
    co_return co_await awaitThenCheck(std::move(step), [&owned] { owned.throwIfCancellationRequested(gone); });
}

// The work of one owner (a screen, a dialog, a view model), held as a member: the owner's going
// ends it. Work started here waits through guard() (or hands token() to waits that take one:
// a delay on the clock, an engine's run), so its next wait ends with CancelledError and nothing of
// the owner is touched after. A cancellation is the work's end, not a failure: it is logged only.
//
// The scope counts the frames it started, and its going ends them: a frame parked on a wait that
// takes the token (a delay, a one-shot called off) is resumed with CancelledError from the event
// loop and unwinds at once; one parked in guard(step) unwinds the moment its step ends, the step
// being left to finish because it may still read the frame's locals. A frame is never destroyed
// from outside: a QCoro frame that awaits another is resumed by it, so only unwinding ends one
// safely, and never while it runs.
class TaskScope {
public:
    using FailureSink = std::function<void(const std::exception_ptr &)>;

    TaskScope() = default;
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;
    ~TaskScope() { source_.cancel(); }

    CancellationToken token() const { return source_.token(); }
    bool isCancelled() const { return source_.isCancelled(); }
    // Calls off all work started here, as the owner's going does.
    void cancel() { source_.cancel(); }

    // co_await scope.guard(step): the step's result, or CancelledError once the owner went.
    template<typename T>
    QCoro::Task<T> guard(QCoro::Task<T> step) const {
        return whileOwned(token(), std::move(step));
    }

    // Starts `task` without waiting; a failure other than cancellation goes to `onFailure` (the
    // uncaught-error log when empty).
    template<typename T>
    void start(QCoro::Task<T> task, FailureSink onFailure = {}) const {
        [](QCoro::Task<T> running, FailureSink sink, std::shared_ptr<int> frames) -> QCoro::Task<> {
            const FrameCount counted(frames);
            try {
                co_await std::move(running);
            } catch (...) {
                reportOwnedFailure(std::current_exception(), sink);
            }
        }(std::move(task), std::move(onFailure), frames_);
    }

    // How many pieces of work started here have not ended yet; it outlives the scope, so a test
    // can see that the owner's going ended them all.
    std::weak_ptr<const int> frames() const { return frames_; }

    // A callback for a longer-lived object: it does nothing once the owner went, whoever calls it.
    template<typename... Args>
    std::function<void(Args...)> bind(std::function<void(Args...)> callback) const {
        return [owned = token(), callback = std::move(callback)](Args... args) {
            if (!owned.isCancellationRequested()) {
                callback(std::forward<Args>(args)...);
            }
        };
    }

private:
    struct FrameCount {
        explicit FrameCount(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
        FrameCount(const FrameCount &) = delete;
        FrameCount &operator=(const FrameCount &) = delete;
        ~FrameCount() { --*count_; }
        std::shared_ptr<int> count_;
    };

    static void reportOwnedFailure(const std::exception_ptr &error, const FailureSink &sink);

    CancellationSource source_;
    std::shared_ptr<int> frames_ = std::make_shared<int>(0);
};

} // namespace kavrin
