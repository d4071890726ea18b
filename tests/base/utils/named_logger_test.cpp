/*
 * Checks that records logged through a named logger reach the capture with the logger's name,
 * level and text, in call order, while the daily log gets no line, and that a record's console
 * text has the form "[name] LEVEL: message".
 */
#include "base/utils/named_logger.h"

#include "log_capture.h"
#include "logger_capture.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(NamedLogger, RecordsCarryTheLoggersNameAndLevelAndStayOutOfTheDailyLog) {
    // Both captures exist before the logger writes anything, so neither can miss a record; `daily`
    // is there only to show that the three calls add no line to it.
    const test::LogCapture daily;
    const test::LoggerCapture captured;
    const Logger logger(u"PerpetualCheckProtools"_s);
    logger.info(u"Pro Tools is running: 4242"_s);
    logger.warning(u"perpetual loop iteration error: gone"_s);
    logger.fine(u"details"_s);

    const std::vector<LogRecord> expected{
        {u"PerpetualCheckProtools"_s, LoggerLevel::info, u"Pro Tools is running: 4242"_s},
        {u"PerpetualCheckProtools"_s, LoggerLevel::warning, u"perpetual loop iteration error: gone"_s},
        {u"PerpetualCheckProtools"_s, LoggerLevel::fine, u"details"_s},
    };
    EXPECT_EQ(captured.records(), expected);
    EXPECT_TRUE(daily.lines().isEmpty());
}

TEST(NamedLogger, ConsoleLinesNameTheLoggerAndTheLevel) {
    const struct {
        LoggerLevel level;
        QString line;
    } cases[] = {
        {LoggerLevel::fine, u"[Poll] FINE: a"_s},
        {LoggerLevel::info, u"[Poll] INFO: a"_s},
        {LoggerLevel::warning, u"[Poll] WARNING: a"_s},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(logRecordText(LogRecord{u"Poll"_s, each.level, u"a"_s}), each.line);
    }
}

} // namespace
} // namespace kavrin
