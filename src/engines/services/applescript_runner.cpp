/*
 * Turns AppleScript text into osascript child runs and judges their results. Both run methods
 * build the same request and differ in what a passed limit does: one kills the child and returns
 * nothing, the other leaves it running and throws. Neither looks at the exit code, so a script's
 * own error shows only once the result goes to scriptFailed or throwIfScriptFailed.
 */
#include "engines/services/applescript_runner.h"

#include "base/async/errors.h"
#include "base/utils/log.h"

namespace kavrin {

AppleScriptRunner::AppleScriptRunner(ProcessRunner &processes) : processes_(processes) {}

ProcessRequest osascriptRequest(const QString &script) {
    ProcessRequest request;
    request.program = QStringLiteral("osascript");
    request.args = {QStringLiteral("-e"), script};
    return request;
}

QCoro::Task<std::optional<ProcessResult>>
AppleScriptRunner::runScriptBounded(const QString &script, std::chrono::microseconds limit) {
    ProcessRequest request = osascriptRequest(script);
    // Rounded up so that a limit below one millisecond doesn't become 0: 1500 µs gives 2 ms.
    request.limit = std::chrono::ceil<std::chrono::milliseconds>(limit);
    request.limitKind = LimitKind::Kill;
    auto result = co_await processes_.run(std::move(request));
    if (!result) {
        logDebug(osascriptKilledText(limit));
    }
    co_return result;
}

QCoro::Task<ProcessResult> AppleScriptRunner::runScript(
    const QString &script, std::optional<std::chrono::milliseconds> waitLimit) {
    ProcessRequest request = osascriptRequest(script);
    request.limit = waitLimit;
    request.limitKind = LimitKind::StopWaiting;
    auto result = co_await processes_.run(std::move(request));
    if (!result) {
        // Only a Kill limit yields nothing; treat a runner that does so anyway as a time-out.
        throw TimeoutError(processTimeoutText(QStringLiteral("osascript"),
                                              waitLimit.value_or(std::chrono::milliseconds(0))));
    }
    co_return *result;
}

QString appleScriptString(const QString &text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        // The backslash needs escaping too, or a text ending in one would escape the closing
        // quote. The text a"b becomes "a\"b".
        if (c == u'\\' || c == u'"') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString appleScriptMenuItem(const QString &item, const QString &menu) {
    // The menu's name is used twice, for the menu and for the menu bar item that holds it.
    return QStringLiteral("menu item ") + appleScriptString(item) + QStringLiteral(" of menu ") +
           appleScriptString(menu) + QStringLiteral(" of menu bar item ") + appleScriptString(menu) +
           QStringLiteral(" of menu bar 1");
}

bool hasExecutionError(const QString &stdErr) {
    return stdErr.contains(QStringLiteral("execution error"));
}

bool scriptFailed(const ProcessResult &result) {
    // The text check also catches an error in a run that exits with 0.
    return result.exitCode != 0 || hasExecutionError(result.stdErr);
}

void throwIfScriptFailed(const ProcessResult &result, const QString &prefix) {
    if (scriptFailed(result)) {
        throw Failure(prefix + result.stdErr);
    }
}

QString osascriptKilledText(std::chrono::microseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return QStringLiteral("osascript timed out after %1s — killed").arg(seconds);
}

} // namespace kavrin
