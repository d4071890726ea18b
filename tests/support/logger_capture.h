#pragma once

#include "base/utils/named_logger.h"

#include <QStringList>

#include <vector>

namespace kavrin::test {

// Collects the named loggers' records while it lives, in place of the console.
class LoggerCapture {
public:
    LoggerCapture() {
        previous_ = setLogRecordHook([this](const LogRecord &record) { records_.push_back(record); });
    }
    ~LoggerCapture() { setLogRecordHook(std::move(previous_)); }
    LoggerCapture(const LoggerCapture &) = delete;
    LoggerCapture &operator=(const LoggerCapture &) = delete;

    const std::vector<LogRecord> &records() const { return records_; }
    // The messages of one logger at one level, in order.
    QStringList messages(const QString &logger, LoggerLevel level) const {
        QStringList result;
        for (const LogRecord &record : records_) {
            if (record.loggerName == logger && record.level == level) {
                result << record.message;
            }
        }
        return result;
    }

private:
    std::vector<LogRecord> records_;
    LogRecordHook previous_;
};

} // namespace kavrin::test
