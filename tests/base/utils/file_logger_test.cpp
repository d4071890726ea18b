/*
 * Checks the log from the stamp on a single line to the files on disk. The fixture's FileLogger
 * writes under a temporary home by a fake clock, so stamps and file names are known exactly; init
 * must come before write for a line to land in a file. Other tests go in through logDebug and
 * logDebugLines, whose lines reach the console or a hook. That hook and the log clock are shared
 * by the whole process, so tests that set them put them back.
 */
#include "base/utils/file_logger.h"

#include "fake_clock.h"
#include "log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Local time with milliseconds that aren't zero, so a stamp that lost or rounded them would show.
const QDateTime kMay1 = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 123));

QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unopened file and an empty one both give an empty list, so a size check can't tell
        // them apart.
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Text ending in a newline splits into one empty piece too many: "a\nb\n" gives "a", "b" and
    // "". Just that last piece is dropped; empty lines within the text stay.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The members are built in the order they are declared: the logger takes the home's path and the
// clock, so it must come last. Being destroyed in reverse, it also goes before the folder and the
// clock it uses. Each test calls init itself, since some prepare the folder or the clock first.
class FileLoggerTest : public ::testing::Test {
protected:
    QString folder() const { return home.path() + u"/Library/Logs/Zelta"_s; }
    QString fileFor(const QString &day) const { return folder() + u"/debug-logs-"_s + day + u".log"_s; }

    QTemporaryDir home;
    test::FakeClock clock{kMay1};
    FileLogger logger{home.path(), clock};
};

// What standard error receives while `write` runs.
QStringList consoleLinesOf(const std::function<void()> &write) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"stderr"_s);
    // The UI thread's console lines may wait for its turn to end: out with them before and after.
    flushConsole();
    // Text still buffered by stdio would otherwise land in the file and be taken for output of
    // write.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, so it can be put back once 2 points
    // at the file.
    const int saved = ::dup(2);
    std::FILE *file = std::fopen(path.toLocal8Bit().constData(), "w");
    ::dup2(::fileno(file), 2);
    write();
    // Must run while descriptor 2 still leads to the file; lines flushed after the restore would
    // go to the real console and be missing from the result.
    flushConsole();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    return readLines(path);
}

TEST(FileLoggerFormat, StampsTimeLevelAndTag) {
    // The level is padded to seven characters, so the tags line up: "INFO" gets three spaces and
    // "DEBUG" two.
    const struct {
        LogLevel level;
        QString expected;
    } cases[] = {
        {LogLevel::debug, u"2024-05-01 14:03:07.123 [DEBUG  ] [App] message text"_s},
        {LogLevel::info, u"2024-05-01 14:03:07.123 [INFO   ] [App] message text"_s},
        {LogLevel::error, u"2024-05-01 14:03:07.123 [ERROR  ] [App] message text"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FileLogger::format(u"message text"_s, c.level, kMay1), c.expected);
    }
    // The year is written without padding, so 987 stays three digits, while the milliseconds are
    // filled up to 006.
    EXPECT_EQ(FileLogger::timestamp(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5, 6))),
              u"987-01-02 03:04:05.006"_s);
    EXPECT_EQ(logLevelText(LogLevel::info), u"LogLevel.info"_s);
}

// A stamp is removed when it starts the line and has the full form, whatever its tag. A lower-case
// level without padding, or text before the stamp, leaves the whole line alone. A stamp with
// nothing behind it gives empty text.
TEST(FileLoggerFormat, StripFormatRemovesOnlyAWholeStamp) {
    const struct {
        QString line;
        QString expected;
    } cases[] = {
        {FileLogger::format(u"bare message"_s, LogLevel::error, kMay1), u"bare message"_s},
        {u"no stamp here"_s, u"no stamp here"_s},
        {u"2024-05-01 14:03:07.123 [PRINT  ] [Other] tagged"_s, u"tagged"_s},
        {u"2024-05-01 14:03:07.123 [info] [App] lower-case level"_s,
         u"2024-05-01 14:03:07.123 [info] [App] lower-case level"_s},
        {u"x 2024-05-01 14:03:07.123 [INFO   ] [App] not at start"_s,
         u"x 2024-05-01 14:03:07.123 [INFO   ] [App] not at start"_s},
        {FileLogger::format(QString(), LogLevel::debug, kMay1), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FileLogger::stripFormat(c.line), c.expected) << c.line.toStdString();
    }
}

TEST_F(FileLoggerTest, InitCreatesTodaysFileWithTheSessionBanner) {
    logger.init();
    ASSERT_TRUE(logger.isOn());
    EXPECT_EQ(readLines(fileFor(u"2024-05-01"_s)),
              QStringList{u"2024-05-01 14:03:07.123 [INFO   ] [App] ════════ Zelta! session started ════════"_s});
}

TEST_F(FileLoggerTest, UnstampedLinesAreStampedPrintAndStampedLinesKeptAsTheyAre) {
    logger.init();
    // Stamped a minute before the clock, so a line that was stamped again or had its time replaced
    // would not compare equal.
    const QString stamped = FileLogger::format(u"Uncaught error: boom"_s, LogLevel::error,
                                               kMay1.addSecs(-60));
    clock.advance(milliseconds(1000));
    logger.write(u"plain print"_s);
    logger.write(stamped);
    const QStringList lines = readLines(fileFor(u"2024-05-01"_s));
    ASSERT_EQ(lines.size(), 3);
    // The clock moved on 1000 ms after init, from 14:03:07.123 to 14:03:08.123, so the stamp is
    // taken at the time of writing. The first entry is the session banner.
    EXPECT_EQ(lines[1], u"2024-05-01 14:03:08.123 [PRINT  ] [App] plain print"_s);
    EXPECT_EQ(lines[2], stamped);
}

// The file is chosen by the clock at the time of writing, not by the stamp in the line. One
// millisecond after 23:59:59.999 it is May 2, so the line stamped May 1 goes into the new file,
// which gets no banner of its own.
TEST_F(FileLoggerTest, ALineFormattedBeforeMidnightGoesIntoTheNewDaysFile) {
    clock.setNow(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59, 999)));
    logger.init();
    const QString line = FileLogger::format(u"late"_s, LogLevel::debug, clock.now());
    clock.advance(milliseconds(1));
    logger.write(line);
    logger.write(u"after"_s);
    EXPECT_EQ(readLines(fileFor(u"2024-05-01"_s)).size(), 1); // the banner only
    EXPECT_EQ(readLines(fileFor(u"2024-05-02"_s)),
              (QStringList{u"2024-05-01 23:59:59.999 [DEBUG  ] [App] late"_s,
                           u"2024-05-02 00:00:00.000 [PRINT  ] [App] after"_s}));
}

// Pruning happens in init, so the files must be there before it. To be deleted, an entry needs the
// log name, an old modification time, and to be a regular file; each entry that must stay misses
// at least one of these.
TEST_F(FileLoggerTest, PruningDeletesOnlyOldLogFiles) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // April 31 days back from May 1 is past the age limit, while the file of 11 days is still
    // within it.
    const QDateTime old = kMay1.addDays(-31);
    const auto makeFile = [&](const QString &name, const QDateTime &modified) {
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\n");
        // Written out before the time is set, since a later write on closing would set the
        // modification time to now.
        file.flush();
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    makeFile(u"debug-logs-2024-01-01.log"_s, old);
    makeFile(u"debug-logs-2024-04-20.log"_s, kMay1.addDays(-11));
    makeFile(u"debug-logs-notes.txt"_s, old);
    makeFile(u"notes.log"_s, old);
    makeFile(u"old-target.txt"_s, old);
    // The link has a log file's name and leads to an old file, so neither its name nor its
    // target's age is what keeps it.
    ASSERT_TRUE(QFile::link(folder() + u"/old-target.txt"_s, folder() + u"/debug-logs-link.log"_s));
    ASSERT_TRUE(QDir().mkpath(folder() + u"/debug-logs-folder.log"_s));

    logger.init();

    // System entries are listed too, so a link left without its target would still show. Sorting
    // by name gives the fixed order the comparison needs.
    const QStringList remaining = QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::System, QDir::Name);
    EXPECT_EQ(remaining, (QStringList{u"debug-logs-2024-04-20.log"_s, u"debug-logs-2024-05-01.log"_s,
                                      u"debug-logs-folder.log"_s, u"debug-logs-link.log"_s,
                                      u"debug-logs-notes.txt"_s, u"notes.log"_s,
                                      u"old-target.txt"_s}));
}

TEST(FileLoggerOff, WithoutHomeNothingIsWrittenAndPrintsStillReachTheConsole) {
    test::FakeClock clock(kMay1);
    FileLogger logger(QString(), clock);
    logger.init();
    EXPECT_FALSE(logger.isOn());
    logger.write(u"dropped"_s); // must not throw or create anything

    test::LogCapture console;
    // The log functions use this shared clock through a pointer to a local variable, so it has to
    // be reset before the test ends.
    setLogClock(&clock);
    logDebug(u"still printed"_s);
    setLogClock(nullptr);
    EXPECT_EQ(console.lines(), QStringList{u"2024-05-01 14:03:07.123 [DEBUG  ] [App] still printed"_s});
}

// Lines logged together read exactly as the same lines logged one by one, on the console and
// through the app's hook alike, a message of several lines included.
TEST(LogDebugLines, ReadAsTheSameLinesLoggedOneByOne) {
    test::FakeClock clock(kMay1);
    const std::vector<QString> messages{u"instrument kick"_s, u"group_name Drums"_s, u"two\nlines"_s,
                                        u"instrument_type kick"_s};
    setLogClock(&clock);
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked ? "through the hook" : "on the console");
        // Both ways return the lines as a list: the console through a file put in place of
        // standard error, the hook through LogCapture, which is gone again when the lambda
        // returns.
        const auto capture = [hooked](const std::function<void()> &write) {
            if (!hooked) {
                return consoleLinesOf(write);
            }
            test::LogCapture capture;
            write();
            return capture.lines();
        };
        const QStringList oneByOne = capture([&] {
            for (const QString &message : messages) {
                logDebug(message, LogLevel::info);
            }
        });
        const QStringList together = capture(
            [&] { logDebugLines({messages[0], messages[1], messages[2], messages[3]}, LogLevel::info); });
        // Four messages give five lines, as "two\nlines" is split. Without this check, two empty
        // captures would pass as equal.
        EXPECT_EQ(oneByOne.size(), 5);
        EXPECT_EQ(together, oneByOne);
    }
    setLogClock(nullptr);
}

// On the system clock a line is stamped with the local time at which it was logged, alone or
// with others.
TEST(LogStamp, OnTheSystemClockALineCarriesTheLocalTimeItWasLoggedAt) {
    setLogClock(nullptr);
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "logged together" : "logged alone");
        test::LogCapture capture;
        // The stamp must lie between the times taken just before and just after logging. Both
        // bounds are inclusive, as all three can fall in the same millisecond.
        const QDateTime before = QDateTime::currentDateTime();
        if (together) {
            logDebugLines({u"one"_s, u"two"_s});
        } else {
            logDebug(u"one"_s);
        }
        const QDateTime after = QDateTime::currentDateTime();
        ASSERT_FALSE(capture.lines().isEmpty());
        // The stamp "2024-05-01 14:03:07.123" is 23 characters long; the level and tag behind it
        // would make the parse fail.
        const QDateTime stamp =
            QDateTime::fromString(capture.lines().first().left(23), u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        ASSERT_TRUE(stamp.isValid()) << capture.lines().first().toStdString();
        EXPECT_LE(before.toMSecsSinceEpoch(), stamp.toMSecsSinceEpoch());
        EXPECT_GE(after.toMSecsSinceEpoch(), stamp.toMSecsSinceEpoch());
    }
}

TEST_F(FileLoggerTest, AMultiLineMessageBecomesOneStampedLineAndPrintLines) {
    logger.init();
    // Sends each logged line to the fixture's logger. The hook holds this, so the previous one has
    // to be back before the fixture is destroyed.
    const PrintHook previous = setPrintHook([this](const QString &line) { logger.write(line); });
    setLogClock(&clock);
    logDebug(u"first\nsecond\r\nthird"_s, LogLevel::error);
    setLogClock(nullptr);
    setPrintHook(previous);
    const QStringList lines = readLines(fileFor(u"2024-05-01"_s));
    // mid(1) passes over the banner. Just the first piece carries the level's stamp; the pieces
    // after it reach write bare and get PRINT. A "\r\n" break leaves no "\r" behind.
    EXPECT_EQ(lines.mid(1), (QStringList{u"2024-05-01 14:03:07.123 [ERROR  ] [App] first"_s,
                                         u"2024-05-01 14:03:07.123 [PRINT  ] [App] second"_s,
                                         u"2024-05-01 14:03:07.123 [PRINT  ] [App] third"_s}));
}

TEST_F(FileLoggerTest, AFolderThatCannotBeCreatedTurnsFileLoggingOff) {
    QFile blocker(home.path() + u"/Library"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    logger.init();
    EXPECT_FALSE(logger.isOn());
    // Writing while the logger is off must simply return; an exception would fail the test.
    logger.write(u"lost"_s);
}

} // namespace
} // namespace kavrin
