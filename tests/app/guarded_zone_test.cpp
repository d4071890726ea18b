/*
 * Follows a printed line through the zone into three places: the log file with a stamp, the
 * console bare, and the interceptor's buffer, which goes out as one batch when it overflows. The
 * console gets a line at once on the printing thread, while file and buffer work belongs to the
 * thread that made the zone, so a worker's lines wait for it. Failures of detached tasks take the
 * same way to the file and buffer but skip the console.
 */
#include "app/guarded_zone.h"
#include "app/log_interceptor.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/file_logger.h"
#include "fake_clock.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(LogInterceptor, SendsOneLogEventOnThe401stLineAndStartsAgain) {
    test::FakeClock clock;
    QStringList sent;
    LogInterceptor interceptor([&](const QString &batch) { sent << batch; }, clock);

    for (int i = 1; i <= 400; ++i) {
        interceptor.log(u"line "_s + QString::number(i));
    }
    // 400 lines fill the buffer without sending it. The next line goes over the limit and leaves
    // with the others, hence 401 entries.
    EXPECT_TRUE(sent.isEmpty());
    interceptor.log(u"line 401"_s);
    ASSERT_EQ(sent.size(), 1);
    const QStringList entries = sent.first().split(u'\n');
    ASSERT_EQ(entries.size(), 401);
    EXPECT_EQ(entries.first(), u"[2024-05-01T14:03:07.123] line 1"_s);
    EXPECT_EQ(entries.last(), u"[2024-05-01T14:03:07.123] line 401"_s);
    EXPECT_EQ(interceptor.buffered(), 0);

    // Had one line stayed behind after the send, the last of these 400 would be the 401st and
    // cause a second batch.
    for (int i = 0; i < 400; ++i) {
        interceptor.log(u"again"_s);
    }
    EXPECT_EQ(sent.size(), 1);
}

TEST(LogInterceptor, LinesPrintedWhileSendingNeverReenterTheBuffer) {
    test::FakeClock clock;
    int sends = 0;
    // The callback needs the interceptor that is still being built from it, so it goes through a
    // pointer, set before the first line is logged.
    LogInterceptor *self = nullptr;
    LogInterceptor interceptor(
        [&](const QString &) {
            ++sends;
            // The analytics client reports what it sends; that report must not come back in.
            for (int i = 0; i < 500; ++i) {
                // 500 lines are more than a batch. If they were buffered, the callback would set
                // off another send from inside itself and the count would pass 1.
                self->log(u"Analytics: sent log"_s);
            }
        },
        clock);
    self = &interceptor;
    for (int i = 0; i < 401; ++i) {
        interceptor.log(u"x"_s);
    }
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(interceptor.buffered(), 0);
}

class GuardedZoneTest : public ::testing::Test {
protected:
    // Joins the lines of all log files in the temporary home. Blank lines and files that don't
    // open are left out, and the list is empty when there is no log folder.
    QStringList fileLines() const {
        QStringList lines;
        for (const QFileInfo &entry : QDir(home.path() + u"/Library/Logs/Zelta"_s).entryInfoList(QDir::Files)) {
            QFile file(entry.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly)) {
                lines << QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            }
        }
        return lines;
    }

    // The logger is built from the folder and the clock, and the interceptor from the clock, so
    // these two have to be declared first.
    QTemporaryDir home;
    test::FakeClock clock;
    FileLogger logger{home.path(), clock};
    QStringList sent;
    LogInterceptor interceptor{[this](const QString &batch) { sent << batch; }, clock};
    QStringList console;
};

TEST_F(GuardedZoneTest, PrintedLinesReachTheFileStampedAndTheConsoleAndBufferBare) {
    logger.init();
    GuardedZone zone(logger, interceptor, clock, [this](const QString &line) { console << line; });

    setLogClock(&clock);
    printLine(u"a plain print"_s);
    logInfo(u"a log line"_s);
    qWarning("a Qt warning");
    // The fixture's clock ends with the test, so the logging functions must not keep a pointer to
    // it.
    setLogClock(nullptr);

    EXPECT_TRUE(fileLines().contains(u"2024-05-01 14:03:07.123 [PRINT  ] [App] a plain print"_s));
    EXPECT_TRUE(fileLines().contains(u"2024-05-01 14:03:07.123 [INFO   ] [App] a log line"_s));
    EXPECT_TRUE(fileLines().contains(u"2024-05-01 14:03:07.123 [PRINT  ] [App] a Qt warning"_s));
    EXPECT_EQ(console, (QStringList{u"a plain print"_s, u"a log line"_s, u"a Qt warning"_s}));
    EXPECT_EQ(interceptor.buffered(), 3);
}

// A line printed on another thread is written and buffered by the zone's thread, after what that
// thread printed before, and never while the other thread is still at it.
TEST_F(GuardedZoneTest, LinesFromAnotherThreadAreHandledOnTheZonesThreadInOrder) {
    logger.init();
    GuardedZone zone(logger, interceptor, clock, [this](const QString &line) { console << line; });

    printLine(u"before"_s);
    std::thread([] {
        printLine(u"from a worker"_s);
        printLine(u"from a worker again"_s);
    }).join();
    // The worker has finished, but this thread has neither printed nor turned its event loop
    // since, so the two lines are still waiting and the buffer holds just "before".
    EXPECT_FALSE(fileLines().join(u'\n').contains(u"from a worker"_s));
    EXPECT_EQ(interceptor.buffered(), 1);
    // The console has it at once, from the printing thread.
    EXPECT_TRUE(console.contains(u"from a worker"_s));

    // Printing on the zone's thread first deals with the waiting lines, so no event loop turn is
    // needed to keep the order.
    printLine(u"after"_s);
    QStringList printed;
    for (const QString &line : fileLines()) {
        printed << FileLogger::stripFormat(line);
    }
    // Starts at "before" to pass over whatever the file holds ahead of it.
    EXPECT_EQ(printed.mid(printed.indexOf(u"before"_s)),
              (QStringList{u"before"_s, u"from a worker"_s, u"from a worker again"_s, u"after"_s}));
    EXPECT_EQ(interceptor.buffered(), 4);
}

TEST_F(GuardedZoneTest, TheBatchFromAWorkersLineIsSentOnTheZonesThread) {
    QList<QThread *> sentOn;
    LogInterceptor counting([&](const QString &) { sentOn << QThread::currentThread(); }, clock);
    GuardedZone zone(logger, counting, clock, [](const QString &) {});

    std::thread([] {
        // The <= prints one line more than the limit, the number that completes a batch.
        for (int i = 0; i <= LogInterceptor::kBatchLimit; ++i) {
            printLine(u"busy"_s);
        }
    }).join();
    EXPECT_TRUE(sentOn.isEmpty());
    // The waiting lines also go through when the zone's thread turns its event loop, without
    // another print.
    QCoreApplication::processEvents();
    EXPECT_EQ(sentOn, QList<QThread *>{QThread::currentThread()});
}

// The delay suspends the task first, so the failure comes after startDetached has returned and no
// caller is left to catch it. The clock is held by reference and must outlive the task.
QCoro::Task<> failLater(Clock &clock) {
    co_await clock.delay(std::chrono::milliseconds(1));
    throw Failure(u"the task broke"_s);
}

TEST_F(GuardedZoneTest, AFailedDetachedTaskWritesOneUncaughtLineToTheFileOnly) {
    logger.init();
    GuardedZone zone(logger, interceptor, clock, [this](const QString &line) { console << line; });
    // The task waits in real time while the zone keeps the fake clock, so the stamp in the file is
    // known exactly.
    SystemClock realClock;

    startDetached(failLater(realClock));
    ASSERT_TRUE(test::spinUntil([&] { return fileLines().join(u'\n').contains(u"Uncaught error: "_s); }));

    const QStringList lines = fileLines();
    int uncaught = 0;
    for (const QString &line : lines) {
        uncaught += line.contains(u"Uncaught error: "_s) ? 1 : 0;
    }
    EXPECT_EQ(uncaught, 1);
    EXPECT_TRUE(lines.contains(u"2024-05-01 14:03:07.123 [ERROR  ] [App] Uncaught error: the task broke"_s))
        << lines.join(u'\n').toStdString();
    // The stack follows on its own lines.
    EXPECT_TRUE(lines.join(u'\n').contains(u"\n#0 "_s));
    EXPECT_TRUE(console.isEmpty());
    EXPECT_EQ(interceptor.buffered(), 1);

    // The app goes on: later work runs and prints as before.
    bool ran = false;
    // Clock and flag are parameters, not captures: the lambda is a temporary that is gone after
    // this statement, and a capture would dangle once the coroutine resumes.
    startDetached([](Clock &c, bool &flag) -> QCoro::Task<> {
        co_await c.delay(std::chrono::milliseconds(1));
        flag = true;
        printLine(u"still here"_s);
    }(realClock, ran));
    ASSERT_TRUE(test::spinUntil([&] { return ran; }));
    EXPECT_EQ(console, QStringList{u"still here"_s});
}

} // namespace
} // namespace kavrin
