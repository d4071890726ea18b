#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrin {

// Every failure the app raises carries its user-facing text as UTF-8 in what(). The stack is
// captured where the failure is made, since C++ exceptions carry none of their own.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString &message);
    explicit Failure(const std::string &message);
    explicit Failure(const char *message);

    QString message() const;
    // Symbolised frames, one per line; empty where the platform can't capture them.
    QString stack() const;

private:
    std::vector<void *> frames_;
};

// Waiting ran out. Callers tell it apart from other failures.
class TimeoutError : public Failure {
public:
    using Failure::Failure;
};

// The wait was called off: its owner went away or the user stopped the work. Callers tell it
// apart from a failure of the work itself. It is deliberately no std::exception, so that a
// catch-all of failures can't swallow it and run on into an owner that is gone; only
// `catch (...)` sees it, and such a handler passes it on (see isCancellation).
class CancelledError {
public:
    explicit CancelledError(const QString &message);
    explicit CancelledError(std::string message);
    explicit CancelledError(const char *message);

    const char *what() const noexcept { return message_.c_str(); }
    QString message() const;

private:
    std::string message_;
};

// Something was used in a state that doesn't allow it (a configuration read before it was loaded).
class StateError : public Failure {
public:
    using Failure::Failure;
};

// Whether `error` is a cancellation, for handlers that catch everything and must pass it on.
bool isCancellation(const std::exception_ptr &error);

// The text of any exception as the app shows it.
QString errorText(const std::exception &error);
QString errorText(const std::exception_ptr &error);
// The stack recorded with a Failure; empty for any other exception.
QString errorStack(const std::exception_ptr &error);

} // namespace kavrin
