#pragma once

#include "base/async/cancellation.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <functional>
#include <utility>

namespace kavrin {

class Clock;

// Receives every failure that escapes work started without waiting; a cancellation is its end, not
// a failure, and is only logged. The default handler logs "Uncaught error: " with the text and,
// where one was captured, the stack, at error level.
using UncaughtErrorHandler = std::function<void(const QString &text, const QString &stack)>;

// Installs a handler and returns the previous one; an empty handler restores the default.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(const std::exception_ptr &error);

// The line the default handler logs.
QString uncaughtErrorText(const QString &text, const QString &stack);

// The owner of the work started without waiting: each start counts until it ends, and may take
// token() so that the owner's end ends it at its next wait. The app installs one for its run and
// ends it at quit, before its services go; while none is installed, starts belong to the
// process's own, which nothing ends. Installed owners nest: the last one made is current until it
// goes. Lives on the UI thread.
class DetachedWork {
public:
    DetachedWork();
    ~DetachedWork();
    DetachedWork(const DetachedWork &) = delete;
    DetachedWork &operator=(const DetachedWork &) = delete;

    // The owner that startDetached hands its work to now.
    static DetachedWork &current();

    // Called off once the work is ended: a wait that takes it ends with CancelledError.
    CancellationToken token() const { return state_->source.token(); }
    // How many starts have not ended yet.
    int running() const { return state_->running; }

    template<typename T>
    void start(QCoro::Task<T> task) {
        [](QCoro::Task<T> running, std::shared_ptr<State> state) -> QCoro::Task<> {
            const Counted counted(std::move(state));
            try {
                co_await std::move(running);
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        }(std::move(task), state_);
    }

    // Calls the work off and completes with true once every start has ended; with false once
    // `grace` passed on `clock` first, logging how many are left.
    QCoro::Task<bool> endAll(Clock &clock, std::chrono::milliseconds grace);

private:
    struct Uninstalled {};
    explicit DetachedWork(Uninstalled) {}

    struct State {
        CancellationSource source;
        int running = 0;
        // Told when the last running start ends.
        std::function<void()> whenIdle;
    };
    struct Counted {
        explicit Counted(std::shared_ptr<State> state);
        Counted(const Counted &) = delete;
        Counted &operator=(const Counted &) = delete;
        ~Counted();
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    DetachedWork *previous_ = nullptr;
};

// The token of the current owner's end: what runs as long as the app passes it to its waits.
inline CancellationToken detachedWorkToken() { return DetachedWork::current().token(); }

// Starts a task "without waiting": it runs on by itself, counted by the current DetachedWork, and
// its failure, if any, goes to the uncaught-error handler instead of vanishing with the dropped
// task.
template<typename T>
void startDetached(QCoro::Task<T> task) {
    DetachedWork::current().start(std::move(task));
}

} // namespace kavrin
