/*
 * Tests two pieces that steer other processes through command line tools. The watchdog loops for
 * ever: it asks pgrep for the manager, reads the installed version with defaults if there is none,
 * opens that version's bundle and pauses. The kill switch asks lsof who holds the port, kills the
 * local server found there and starts it again. A fake runner gives scripted answers and records
 * the calls, and a fake clock records the delays and holds the loop after a set number, so no real
 * process is touched.
 */
#include "app/kill_switch.h"
#include "app/manager_watchdog.h"

#include "base/async/detached.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The watchdog is given just this path. The property list beside it has to be derived:
// Contents/MacOS/Kavrin leads to Contents/Info.plist, and the first test scripts its answer for
// that path.
const QString kExecutable = u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s;
const QString kPlist = u"/Applications/Kavrin.app/Contents/Info.plist"_s;

// One pgrep a pass: how many passes the watchdog made.
int pgrepRuns(const test::FakeProcessRunner &processes) {
    return int(std::count_if(processes.calls().begin(), processes.calls().end(),
                             [](const ProcessRequest &call) { return call.program == u"pgrep"_s; }));
}

TEST(ManagerWatchdog, OpensTheManagerOfTheInstalledVersionOnlyWhileItIsNotRunning) {
    const struct {
        const char *name;
        // pgrep exits with 0 when it found a match and with 1 when it found none, so 1 is what
        // leads on to reading the version.
        int pgrepExit;
        int defaultsExit;
        // Ends in a newline, as the tool prints it. It has to be trimmed before it becomes a
        // folder name: "1.4.2\n" gives .zelta/1.4.2/ZeltaManager.app.
        QString version;
        QStringList opened; // on each of the three passes
    } cases[] = {
        {"running", 0, 0, u"1.4.2\n"_s, {}},
        {"not running", 1, 0, u"1.4.2\n"_s,
         {u"/Users/me/.zelta/1.4.2/ZeltaManager.app"_s, u"/Users/me/.zelta/1.4.2/ZeltaManager.app"_s,
          u"/Users/me/.zelta/1.4.2/ZeltaManager.app"_s}},
        {"version unreadable", 1, 1, u""_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        test::FakeProcessRunner processes;
        // With -x pgrep matches the exact name, so a process that merely contains it doesn't count
        // as the manager.
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"ZeltaManager"_s}).result.exitCode = c.pgrepExit;
        auto &defaults = processes.on(u"defaults"_s, QStringList{u"read"_s, kPlist, u"CFBundleShortVersionString"_s});
        defaults.result.exitCode = c.defaultsExit;
        defaults.result.stdOut = c.version;
        test::FakeClock clock;
        clock.holdAfter(2); // three passes, then the loop waits for ever
        QStringList opened;
        // Runs on the spot up to the held delay, so the results can be checked right after this
        // call.
        startDetached(managerZeltaManager(ManagerWatchdog{
            processes, clock, u"/Users/me"_s, kExecutable,
            [&](QString bundle) -> QCoro::Task<> {
                opened << bundle;
                co_return;
            }}));
        EXPECT_EQ(opened, c.opened);
        // The pause follows the pass and is the same whether the manager ran, was opened or had no
        // readable version. The third entry is the delay that is held.
        EXPECT_EQ(clock.delays(), (std::vector<milliseconds>{milliseconds(5000), milliseconds(5000),
                                                              milliseconds(5000)}));
        EXPECT_EQ(pgrepRuns(processes), 3);
    }
}

TEST(ManagerWatchdog, AHungDefaultsCostsAPassNotTheLoop) {
    test::LogCapture log;
    test::FakeProcessRunner processes;
    processes.on(u"pgrep"_s).result.exitCode = 1;
    // The command gives no answer, so the clock's limit is the one thing that ends the wait for
    // it.
    processes.on(u"defaults"_s).hangs = true;
    test::FakeClock clock;
    clock.holdAfter(4); // two passes, each with its limit and its pause, then the third waits
    int opened = 0;
    startDetached(managerZeltaManager(ManagerWatchdog{processes, clock, u"/Users/me"_s, kExecutable,
                                                      [&opened](QString) -> QCoro::Task<> {
                                                          ++opened;
                                                          co_return;
                                                      }}));
    EXPECT_EQ(opened, 0);
    // Limit and pause of the first pass, the same for the second, then the limit of the third,
    // which is held. That makes five delays for three pgrep runs.
    EXPECT_EQ(clock.delays(), (std::vector<milliseconds>{milliseconds(5000), milliseconds(5000), milliseconds(5000),
                                                          milliseconds(5000), milliseconds(5000)}));
    EXPECT_EQ(pgrepRuns(processes), 3);
}

TEST(ManagerWatchdog, AFailingPassIsPrintedAndTheLoopGoesOn) {
    test::LogCapture log;
    test::FakeProcessRunner processes;
    // The command doesn't start at all, which is a thrown failure and not an exit code.
    processes.on(u"pgrep"_s).startFailure = u"No such file"_s;
    test::FakeClock clock;
    clock.holdAfter(1);
    startDetached(managerZeltaManager(ManagerWatchdog{processes, clock, u"/Users/me"_s, kExecutable,
                                                      [](QString) -> QCoro::Task<> { co_return; }}));
    // Two calls for two passes: a failed pgrep ends its pass before defaults is run.
    EXPECT_EQ(processes.calls().size(), 2u);
    EXPECT_EQ(log.messages().filter(u"Error checking for updates: "_s).size(), 2);
}

TEST(KillSwitch, StopsOnlyTheInstalledLocalServerAndStartsItAgain) {
    test::LogCapture log;
    test::FakeProcessRunner processes;
    // lsof -t prints bare process ids, one to a line, so three processes hold the port here.
    processes.on(u"lsof"_s, QStringList{u"-ti"_s, u":64183"_s}).result.stdOut = u"101\n202\n303\n"_s;
    processes.on(u"kill"_s);
    const QHash<qint64, QString> executables{
        {101, u"/Users/me/.zelta/1.4.2/main"_s},
        {202, u"/usr/bin/python3"_s},
        {303, u""_s}, // gone, or not ours to look at
    };
    int restarts = 0;
    test::runTask(killSwith(KillSwitch{
        processes, u"/Users/me"_s, 64183,
        [&](qint64 pid) -> QCoro::Task<QString> { co_return executables.value(pid); },
        [&]() -> QCoro::Task<> {
            ++restarts;
            co_return;
        }}));

    QStringList kills;
    for (const auto &call : processes.calls()) {
        if (call.program == u"kill"_s) {
            kills << call.args.join(u' ');
        }
    }
    // The id alone is no reason to kill. 202 runs another program and is left with a log line, and
    // 303 has no path to judge by.
    EXPECT_EQ(kills, QStringList{u"-9 101"_s});
    // The server is started once after the kills, not once for each process on the port.
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(log.contains(u"Server shut down successfully"_s));
    EXPECT_TRUE(log.contains(u"Leaving process 202 on port 64183 alone"_s));
}

TEST(KillSwitch, WithNothingOnThePortStillStartsTheServer) {
    test::LogCapture log;
    test::FakeProcessRunner processes;
    // lsof exits with 1 when it finds nothing, which must not count as a failure that stops the
    // restart.
    processes.on(u"lsof"_s).result.exitCode = 1;
    int restarts = 0;
    test::runTask(killSwith(KillSwitch{processes, u"/Users/me"_s, 64183,
                                       [](qint64) -> QCoro::Task<QString> { co_return QString(); },
                                       [&]() -> QCoro::Task<> {
                                           ++restarts;
                                           co_return;
                                       }}));
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(log.contains(u"No processes found listening on port 64183"_s));
}

TEST(KillSwitch, RecognisesOnlyTheServerOfAVersionFolder) {
    const struct {
        // Accepted is exactly home, .zelta, one version folder, main. The path with ".." begins
        // and ends like a good one but leads to /Users/me/evil/main, so comparing the start and
        // the end is not enough.
        QString executable;
        bool ours;
    } cases[] = {
        {u"/Users/me/.zelta/1.4.2/main"_s, true},
        {u"/Users/me/.zelta/1.4.2/../../evil/main"_s, false},
        {u"/Users/me/.zelta/main"_s, false},
        {u"/Users/me/.zelta/1.4.2/main2"_s, false},
        {u"/Users/other/.zelta/1.4.2/main"_s, false},
        {u""_s, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isInstalledLocalServer(u"/Users/me"_s, c.executable), c.ours) << c.executable.toStdString();
    }
}

} // namespace
} // namespace kavrin
