#pragma once

#include <QString>

#include <functional>

namespace kavrin {

// Diagnostic records of one named part of the app, kept apart from the daily log: they go to the
// console (or to the record hook), never through printLine.
enum class LoggerLevel { fine, info, warning };

struct LogRecord {
    QString loggerName;
    LoggerLevel level = LoggerLevel::info;
    QString message;

    bool operator==(const LogRecord &) const = default;
};

// "[<logger>] <LEVEL>: <message>", the console line of a record.
QString logRecordText(const LogRecord &record);

// Where records go. The default writes logRecordText to the console. Returns the previous hook;
// an empty hook restores the default.
using LogRecordHook = std::function<void(const LogRecord &record)>;
LogRecordHook setLogRecordHook(LogRecordHook hook);

class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}

    const QString &name() const { return name_; }

    void fine(const QString &message) const { log(LoggerLevel::fine, message); }
    void info(const QString &message) const { log(LoggerLevel::info, message); }
    void warning(const QString &message) const { log(LoggerLevel::warning, message); }

private:
    void log(LoggerLevel level, const QString &message) const;

    QString name_;
};

} // namespace kavrin
