/*
 * Checks when the wait for a bounced file calls it finished, on a clock whose waits end at once.
 * Each case prepares a temporary folder, may change it from inside the fake waits, then compares
 * the result and the number of 300 ms waits. The expected counts fit a loop that reads the summed
 * size of the matching files, then waits, and succeeds at the third equal, non-zero reading in a
 * row. Time is counted in waits: 8 s allows 27, since 26 make only 7.8 s. A second test cancels
 * one of two tokens and expects an early, unsuccessful end.
 */
#include "engines/daw/bounce_completion.h"

#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Completes each wait at once, after letting the test change the folder, so a file can grow
// "between" two readings.
class SteppingClock final : public Clock {
public:
    // Called inside each wait with its number, which starts at 1 because delays has already grown
    // by then.
    std::function<void(int wait)> onDelay;
    std::vector<std::chrono::milliseconds> delays;

    // An invalid date-time: the expected counts rest on the waits asked for, not on wall time.
    QDateTime now() const override { return {}; }
    QCoro::Task<> delay(std::chrono::milliseconds duration, CancellationToken = {}) override {
        delays.push_back(duration);
        if (onDelay) {
            onDelay(int(delays.size()));
        }
        co_return;
    }
};

// Truncates by default; with append it adds to the file and creates it when missing. The file is
// closed on return, so the next reading sees the full size. The ASSERT ends only this helper, not
// the test that called it.
void writeFile(const QString &path, qint64 bytes, bool append = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

TEST(WaitForBounceFileStable, CountsReadingsOnTheClock) {
    struct Case {
        const char *name;
        std::function<void(const QString &dir)> prepare;
        std::function<void(const QString &dir, int wait)> betweenReadings;
        std::chrono::milliseconds timeout;
        bool stable;
        // Waits asked for before the call returned. When the size never settles, this is the
        // time-out divided by 300 ms, rounded up: 1 s gives 4.
        std::size_t waits;
    };
    const auto none = [](const QString &, int) {};
    // The shortest time-outs mark the loop's edge: at 300 ms a second reading would fall exactly
    // on the time-out and isn't taken, at 301 ms it is. Two equal readings are still too few, so
    // even a finished file gives false there.
    const Case cases[] = {
        {"missing folder: 27 readings of 0", [](const QString &dir) { QDir(dir).removeRecursively(); },
         none, 8s, false, 27},
        {"finished before the first reading", [](const QString &dir) { writeFile(dir + u"/Mix.wav"_s, 100); },
         none, 8s, true, 2},
        {"grows between every reading",
         [](const QString &dir) { writeFile(dir + u"/Mix.wav"_s, 100); },
         [](const QString &dir, int) { writeFile(dir + u"/Mix.wav"_s, 10, true); }, 8s, false, 27},
        {"grows three times, then settles",
         [](const QString &dir) { writeFile(dir + u"/Mix.wav"_s, 100); },
         [](const QString &dir, int wait) {
             // The readings are 100, 110, 120, 130, 130, 130; the third 130 comes after the fifth
             // wait.
             if (wait <= 3) {
                 writeFile(dir + u"/Mix.wav"_s, 10, true);
             }
         },
         8s, true, 5},
        {"only an empty file", [](const QString &dir) { writeFile(dir + u"/Mix.wav"_s, 0); }, none, 8s, false, 27},
        {"300 ms: one reading", [](const QString &dir) { writeFile(dir + u"/Mix.wav"_s, 100); }, none, 300ms, false, 1},
        {"301 ms: two readings", [](const QString &dir) { writeFile(dir + u"/Mix.wav"_s, 100); }, none, 301ms, false, 2},
        {"zero time-out: no reading", [](const QString &dir) { writeFile(dir + u"/Mix.wav"_s, 100); }, none, 0ms, false, 0},
        {"30 s: 100 readings", [](const QString &) {}, none, 30s, false, 100},
        {"prefix in the middle and a folder named like it don't count",
         [](const QString &dir) {
             writeFile(dir + u"/Old Mix.wav"_s, 100);
             QDir(dir).mkdir(u"Mix"_s);
         },
         none, 8s, false, 27},
        {"earlier bounces extending the prefix are summed in",
         [](const QString &dir) {
             writeFile(dir + u"/Mix_1.wav"_s, 100);
             writeFile(dir + u"/Mix.wav"_s, 0);
         },
         [](const QString &dir, int wait) {
             // The totals read are 100, 150, 150, 150, so the wait succeeds after the third delay.
             if (wait == 1) {
                 writeFile(dir + u"/Mix.wav"_s, 50, true);
             }
         },
         8s, true, 3},
        {"the prefix is case-sensitive", [](const QString &dir) { writeFile(dir + u"/mix.wav"_s, 100); },
         none, 1s, false, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        // A subfolder, so that the missing-folder case can delete it while temp itself stays.
        const QString dir = temp.path() + u"/Bounced Files"_s;
        QDir().mkpath(dir);
        c.prepare(dir);
        SteppingClock clock;
        clock.onDelay = [&](int wait) { c.betweenReadings(dir, wait); };
        EXPECT_EQ(test::runTask(waitForBounceFileStable(dir, u"Mix"_s, clock, c.timeout)), c.stable);
        EXPECT_EQ(clock.delays.size(), c.waits);
        for (const auto delay : clock.delays) {
            EXPECT_EQ(delay, 300ms);
        }
    }
}

// The bounce can no longer finish (its export failed, its owner went away): the wait ends at
// the next reading, whichever of its tokens was called off.
TEST(WaitForBounceFileStable, StopsAtTheReadingAfterATokenIsCancelled) {
    const struct {
        const char *name;
        std::size_t token;     // which of the two is cancelled
        int cancelAtWait;      // 0: before the first reading; -1: never
        std::size_t waits;
    } cases[] = {
        {"neither: every reading is taken", 0, -1, 27},
        {"the second, before the first reading", 1, 0, 0},
        {"the first, during the fourth wait", 0, 4, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString dir = temp.path();
        CancellationSource sources[2];
        if (c.cancelAtWait == 0) {
            sources[c.token].cancel();
        }
        SteppingClock clock;
        clock.onDelay = [&](int wait) {
            // The size changes in every wait and so never settles; only the time-out or a token
            // can end the call.
            writeFile(dir + u"/Mix.wav"_s, 10, true);
            // Cancelling inside wait 4 doesn't cut that wait short; the check after it notices,
            // which leaves 4 delays. With -1 no wait number matches and all 27 are taken.
            if (wait == c.cancelAtWait) {
                sources[c.token].cancel();
            }
        };
        EXPECT_FALSE(test::runTask(waitForBounceFileStable(dir, u"Mix"_s, clock, 8s,
                                                           {sources[0].token(), sources[1].token()})));
        EXPECT_EQ(clock.delays.size(), c.waits);
    }
}

} // namespace
} // namespace kavrin
