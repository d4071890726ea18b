/*
 * Records a call stack when a failure is constructed and turns caught exceptions back into text
 * for display and logs. Construction stores only raw return addresses; stack() looks up their
 * symbols when asked. The free functions take an exception_ptr and find its type by rethrowing it,
 * so the pointer they get must not be null.
 */
#include "base/async/errors.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define KAVRIN_HAVE_BACKTRACE 1
#endif

#include <QStringList>

#include <cstdlib>

namespace kavrin {

namespace {

std::vector<void *> captureFrames() {
#ifdef KAVRIN_HAVE_BACKTRACE
    // Room for 64 frames: on a deeper call chain the outermost ones are cut off, and on a shorter
    // one the resize drops the unused entries.
    std::vector<void *> frames(64);
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    frames.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return frames;
#else
    return {};
#endif
}

} // namespace

Failure::Failure(const QString &message) : Failure(message.toStdString()) {}

Failure::Failure(const char *message) : Failure(std::string(message)) {}

Failure::Failure(const std::string &message)
    : std::runtime_error(message), frames_(captureFrames()) {}

// Reads what() as UTF-8, the encoding toStdString() produced, so text given as char* or
// std::string must be UTF-8 too.
QString Failure::message() const { return QString::fromUtf8(what()); }

QString Failure::stack() const {
#ifdef KAVRIN_HAVE_BACKTRACE
    if (frames_.empty()) {
        return {};
    }
    char **symbols = ::backtrace_symbols(frames_.data(), static_cast<int>(frames_.size()));
    if (symbols == nullptr) {
        return {};
    }
    QStringList lines;
    // Frame 0 is captureFrames itself and frame 1 the constructor.
    for (size_t i = 2; i < frames_.size(); ++i) {
        // With five frames captured, indexes 2, 3 and 4 are printed as #0, #1 and #2.
        lines << QStringLiteral("#%1 %2").arg(i - 2).arg(QString::fromLocal8Bit(symbols[i]));
    }
    // The strings lie in the same block as the pointer array, so one free releases them all; the
    // lines above already hold copies.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}

CancelledError::CancelledError(const QString &message) : message_(message.toStdString()) {}

CancelledError::CancelledError(std::string message) : message_(std::move(message)) {}

CancelledError::CancelledError(const char *message) : message_(message) {}

QString CancelledError::message() const { return QString::fromStdString(message_); }

bool isCancellation(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // This branch doesn't see a CancelledError, which is no std::exception; without its own
        // branch below, its text would become "Unknown error".
        return errorText(e);
    } catch (const CancelledError &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorStack(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const Failure &e) {
        return e.stack();
    } catch (...) {
        return {};
    }
}

} // namespace kavrin
