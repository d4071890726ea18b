#include "base/async/detached.h"

#include "base/async/errors.h"
#include "base/utils/log.h"

namespace kavrin {

namespace {

void logUncaught(const QString &text, const QString &stack) {
    logDebug(uncaughtErrorText(text, stack), LogLevel::error);
}

UncaughtErrorHandler &currentHandler() {
    static UncaughtErrorHandler handler = logUncaught;
    return handler;
}

} // namespace

QString uncaughtErrorText(const QString &text, const QString &stack) {
    QString line = QStringLiteral("Uncaught error: ") + text;
    if (!stack.isEmpty()) {
        line += QLatin1Char('\n') + stack;
    }
    return line;
}

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    UncaughtErrorHandler previous = std::move(currentHandler());
    currentHandler() = handler ? std::move(handler) : UncaughtErrorHandler(logUncaught);
    return previous;
}

void reportUncaughtError(const std::exception_ptr &error) {
    // A cancellation is the end of work called off (its owner or its clock went), not a failure:
    // logged only, so no handler installed later hears of it.
    if (isCancellation(error)) {
        logDebug(QStringLiteral("Stopped: ") + errorText(error));
        return;
    }
    currentHandler()(errorText(error), errorStack(error));
}

} // namespace kavrin
