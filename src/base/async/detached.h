#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace kavrin {

// Receives every failure that escapes work started without waiting; a cancellation is its end, not
// a failure, and is only logged. The default handler logs "Uncaught error: " with the text and,
// where one was captured, the stack, at error level.
using UncaughtErrorHandler = std::function<void(const QString &text, const QString &stack)>;

// Installs a handler and returns the previous one; an empty handler restores the default.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaughtError(const std::exception_ptr &error);

// The line the default handler logs.
QString uncaughtErrorText(const QString &text, const QString &stack);

// Starts a task "without waiting": it runs on by itself and its failure, if any, goes to the
// uncaught-error handler instead of vanishing with the dropped task.
template<typename T>
void startDetached(QCoro::Task<T> task) {
    [](QCoro::Task<T> running) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }(std::move(task));
}

} // namespace kavrin
