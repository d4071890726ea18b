#include "base/async/process_runner.h"

#include "base/async/errors.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

ProcessRequest sh(const QString &script) {
    ProcessRequest request;
    request.program = u"sh"_s;
    request.args = {u"-c"_s, script};
    return request;
}

TEST(QtProcessRunner, ReturnsExitCodeAndBothStreams) {
    test::FakeClock clock;
    QtProcessRunner runner(clock);
    const auto result = test::runTask(runner.run(sh(u"printf 'out ü'; printf 'err' >&2; exit 3"_s)));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (ProcessResult{3, u"out ü"_s, u"err"_s}));
}

TEST(QtProcessRunner, ArgumentsReachTheChildAsTheyAreWithoutAShell) {
    test::FakeClock clock;
    QtProcessRunner runner(clock);
    ProcessRequest request;
    request.program = u"printf"_s;
    request.args = {u"%s|%s"_s, u"$HOME; rm -rf /tmp/x"_s, u"\"quoted\" 'and' `ticks`"_s};
    const auto result = test::runTask(runner.run(request));
    EXPECT_EQ(result->stdOut, u"$HOME; rm -rf /tmp/x|\"quoted\" 'and' `ticks`"_s);
}

TEST(QtProcessRunner, ExtraEnvironmentGoesOnTopOfTheBase) {
    QProcessEnvironment base;
    base.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    base.insert(u"KEEP"_s, u"base"_s);
    base.insert(u"OVERRIDE"_s, u"base"_s);
    test::FakeClock clock;
    QtProcessRunner runner(clock, base);
    ProcessRequest request = sh(u"printf '%s %s' \"$KEEP\" \"$OVERRIDE\""_s);
    request.extraEnv = {{u"OVERRIDE"_s, u"extra"_s}};
    EXPECT_EQ(test::runTask(runner.run(request))->stdOut, u"base extra"_s);
}

TEST(QtProcessRunner, AChildThatWritesMegabytesIsNeverBlockedByAFullPipe) {
    test::FakeClock clock;
    QtProcessRunner runner(clock);
    const auto result = test::runTask(runner.run(
        sh(u"head -c 3000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2"_s)));
    EXPECT_EQ(result->stdOut.size(), 3000000);
    EXPECT_EQ(result->stdErr.size(), 3000000);
}

TEST(QtProcessRunner, FailuresCarryClearTexts) {
    test::FakeClock clock;
    QtProcessRunner runner(clock);
    // Executable, but its interpreter is missing: the exec itself fails.
    QTemporaryDir dir;
    const QString brokenScript = dir.filePath(u"broken"_s);
    {
        QFile file(brokenScript);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/nonexistent/interpreter\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const struct {
        ProcessRequest request;
        QString text;
    } cases[] = {
        {ProcessRequest{u"kavrin-no-such-program"_s, {}, {}, std::nullopt, LimitKind::Kill},
         u"Failed to start kavrin-no-such-program: not found on PATH"_s},
        {ProcessRequest{brokenScript, {}, {}, std::nullopt, LimitKind::Kill},
         u"Failed to start "_s + brokenScript + u": execve: No such file or directory"_s},
        {sh(u"printf 'ok\\377'"_s), u"The standard output of sh is not valid UTF-8"_s},
        {sh(u"printf '\\300' >&2"_s), u"The standard error of sh is not valid UTF-8"_s},
    };
    for (const auto &c : cases) {
        try {
            test::runTask(runner.run(c.request));
            ADD_FAILURE() << "expected: " << c.text.toStdString();
        } catch (const Failure &error) {
            EXPECT_EQ(error.message(), c.text);
        }
    }
}

// The limits run on the clock: the test moves it past a limit once the child is running.
class LimitTest : public ::testing::Test {
protected:
    ProcessRequest slowScript(LimitKind kind) {
        tools.setRules({{"rules", {{{"tool", "osascript"}, {"delayMs", 20000}, {"stderr", "late"}}}}});
        ProcessRequest request;
        request.program = u"osascript"_s;
        request.args = {u"-e"_s, u"delay 20"_s};
        request.limit = milliseconds(300);
        request.limitKind = kind;
        return request;
    }

    qint64 onlyCallPid() const {
        const auto calls = tools.calls();
        return calls.size() == 1 ? calls.front().pid : 0;
    }

    // Runs the request until its limit waits on the clock, then lets the limit pass.
    std::optional<ProcessResult> runPastItsLimit(ProcessRequest request) {
        return test::runTaskTurning(runner.run(std::move(request)), [&] {
            if (clock.nextDueIn()) {
                clock.advance(milliseconds(300));
            }
        });
    }

    test::FakeTools tools;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    QtProcessRunner runner{clock, tools.processEnvironment()};
};

TEST_F(LimitTest, AKillLimitLeavesNoProcessBehind) {
    const auto result = runPastItsLimit(slowScript(LimitKind::Kill));
    EXPECT_FALSE(result.has_value());
    // The child may be killed before it logs its call; any logged one is gone.
    for (const auto &call : tools.calls()) {
        EXPECT_FALSE(test::processAlive(call.pid));
    }
}

TEST_F(LimitTest, AWaitOnlyLimitFailsWithATimeoutAndLeavesTheChildRunning) {
    try {
        runPastItsLimit(slowScript(LimitKind::StopWaiting));
        ADD_FAILURE() << "expected a time-out";
    } catch (const TimeoutError &error) {
        EXPECT_EQ(error.message(), u"Timed out after 0.3s waiting for osascript"_s);
    }
    // The child runs on, so its call reaches the log however slowly it started.
    ASSERT_TRUE(test::spinUntil([&] { return onlyCallPid() > 0; }));
    const qint64 pid = onlyCallPid();
    EXPECT_TRUE(test::processAlive(pid));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // The abandoned child is reaped once it ends, so nothing lingers as a zombie.
    EXPECT_TRUE(test::spinUntil([&] { return !test::processAlive(pid); }));
}

TEST_F(LimitTest, ARunThatEndsInTimeIsNotAffectedByItsLimitAndCallsItOff) {
    tools.setRules({{"rules", {{{"stderr", "done"}, {"exitCode", 1}}}}});
    ProcessRequest request;
    request.program = u"osascript"_s;
    request.args = {u"-e"_s, u"x"_s};
    request.limit = milliseconds(10000);
    request.limitKind = LimitKind::Kill;
    EXPECT_EQ(*test::runTask(runner.run(request)), (ProcessResult{1, QString(), u"done"_s}));
    // Nothing waits out the ten seconds for a run that is over.
    EXPECT_EQ(clock.nextDueIn(), std::nullopt);
}

// At its Kill limit a child is asked to stop first, so it can clean up; one that doesn't is killed
// once the grace has passed on the clock.
TEST_F(LimitTest, AKillLimitAsksTheChildToStopThenKillsItAfterTheGrace) {
    const struct {
        const char *name;
        const char *onTerm; // the shell's trap for SIGTERM
        bool ignoresTerm;
    } cases[] = {
        {"cleans up and ends", "echo cleaned > \"$0\"; exit 0", false},
        {"ignores the request", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString marker = folder.filePath(u"marker"_s);
        const QString pidFile = folder.filePath(u"pid"_s);
        ProcessRequest request;
        request.program = u"/bin/sh"_s;
        request.args = {u"-c"_s,
                        u"trap '%1' TERM; echo $$ > \"$1\"; while :; do sleep 0.05; done"_s.arg(QString::fromUtf8(c.onTerm)),
                        marker, pidFile};
        request.limit = milliseconds(300);
        request.limitKind = LimitKind::Kill;
        int advances = 0;
        const auto result = test::runTaskTurning(runner.run(std::move(request)), [&] {
            // The limit passes once the shell runs; the grace only for the one that ignores TERM.
            if (clock.nextDueIn() && QFile::exists(pidFile) && (advances == 0 || c.ignoresTerm)) {
                clock.advance(advances++ == 0 ? milliseconds(300) : kProcessStopGrace);
            }
        });
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(QFile::exists(marker), !c.ignoresTerm);
        QFile pid(pidFile);
        ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
        EXPECT_FALSE(test::processAlive(pid.readAll().trimmed().toLongLong()));
        EXPECT_EQ(advances, c.ignoresTerm ? 2 : 1);
    }
}

// A run must not outlive its runner: the code after its wait would read the runner and its clock.
TEST_F(LimitTest, ARunStillGoingWhenItsRunnerGoesIsCalledOffAndItsChildKilled) {
    auto owned = std::make_unique<QtProcessRunner>(clock, tools.processEnvironment());
    ProcessRequest request = slowScript(LimitKind::Kill);
    request.limit.reset();
    try {
        test::runTaskTurning(owned->run(std::move(request)), [&] {
            if (owned && onlyCallPid() > 0) {
                owned.reset();
            }
        });
        ADD_FAILURE() << "expected the run to be called off";
    } catch (const CancelledError &) {
    }
    const qint64 pid = onlyCallPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test::spinUntil([&] { return !test::processAlive(pid); }));
    EXPECT_EQ(clock.nextDueIn(), std::nullopt);
}

} // namespace
} // namespace kavrin
