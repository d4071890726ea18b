/*
 * Sends each record to the installed hook or, without one, to the console as text. Loggers hold
 * only their name; the hook and its mutex are shared by all of them.
 */
#include "base/utils/named_logger.h"

#include "base/utils/log.h"

#include <mutex>

namespace kavrin {

namespace {

struct RecordState {
    // Recursive, so a hook that logs a record itself does not deadlock on its own thread.
    std::recursive_mutex mutex;
    LogRecordHook hook;
};

RecordState &recordState() {
    static RecordState s;
    return s;
}

QString levelName(LoggerLevel level) {
    switch (level) {
    case LoggerLevel::fine:
        return QStringLiteral("FINE");
    case LoggerLevel::info:
        return QStringLiteral("INFO");
    case LoggerLevel::warning:
        return QStringLiteral("WARNING");
    }
    return {};
}

} // namespace

QString logRecordText(const LogRecord &record) {
    // One call fills all three places, so a "%1" inside a message stays literal.
    return QStringLiteral("[%1] %2: %3").arg(record.loggerName, levelName(record.level), record.message);
}

LogRecordHook setLogRecordHook(LogRecordHook hook) {
    std::lock_guard lock(recordState().mutex);
    LogRecordHook previous = std::move(recordState().hook);
    recordState().hook = std::move(hook);
    return previous;
}

void Logger::log(LoggerLevel level, const QString &message) const {
    const LogRecord record{name_, level, message};
    // Held while the hook runs, so another thread's setLogRecordHook waits until it returns.
    std::lock_guard lock(recordState().mutex);
    if (recordState().hook) {
        recordState().hook(record);
    } else {
        writeConsoleLine(logRecordText(record));
    }
}

} // namespace kavrin
