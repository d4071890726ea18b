#include "engines/services/applescript_runner.h"

#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "run_task.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(AppleScriptRunner, RunsOsascriptWithTheWholeScriptAsOneArgument) {
    test::FakeProcessRunner processes;
    processes.on(u"osascript"_s).result = {0, QString(), u"a, b"_s};
    AppleScriptRunner runner(processes);
    const QString script = u"tell application \"System Events\"\n  log \"x\"\nend tell"_s;
    const auto result = test::runTask(runner.runScriptBounded(script, milliseconds(15000)));
    ASSERT_EQ(processes.calls().size(), 1u);
    EXPECT_EQ(processes.calls()[0].args, (QStringList{u"-e"_s, script}));
    EXPECT_EQ(processes.calls()[0].limitKind, LimitKind::Kill);
    EXPECT_EQ(processes.calls()[0].limit, milliseconds(15000));
    EXPECT_EQ(result->stdErr, u"a, b"_s);
}

TEST(AppleScriptRunner, AKilledScriptIsLoggedInWholeSecondsAndYieldsNothing) {
    const struct {
        // Microseconds let the table hold limits that are not whole seconds. The logged figure is
        // cut, not rounded: 1,500,000 µs gives 1s and 999,999 µs gives 0s.
        microseconds limit;
        QString line;
    } cases[] = {
        {microseconds(15'000'000), u"osascript timed out after 15s — killed"_s},
        {microseconds(1'500'000), u"osascript timed out after 1s — killed"_s},
        {microseconds(999'999), u"osascript timed out after 0s — killed"_s},
    };
    for (const auto &c : cases) {
        test::FakeProcessRunner processes;
        processes.on(u"osascript"_s).outlivesLimit = true;
        AppleScriptRunner runner(processes);
        test::LogCapture log;
        EXPECT_FALSE(test::runTask(runner.runScriptBounded(u"delay 99"_s, c.limit)).has_value());
        EXPECT_EQ(log.messages(), QStringList{c.line});
        EXPECT_TRUE(log.lines().first().contains(u"[DEBUG  ]"_s));
    }
}

TEST(AppleScriptRunner, AScriptThatFailsInTimeComesBackAsItIsAndUnlogged) {
    test::FakeProcessRunner processes;
    processes.on(u"osascript"_s).result = {1, QString(), u"execution error: nope (-1728)"_s};
    AppleScriptRunner runner(processes);
    test::LogCapture log;
    const auto result = test::runTask(runner.runScriptBounded(u"x"_s, milliseconds(15000)));
    // A non-zero exit is still a value here. The empty optional is kept for a killed script, and
    // judging the exit code is left to scriptFailed.
    EXPECT_EQ(result->exitCode, 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(AppleScriptRunner, APlainRunPastItsLimitFailsWithATimeout) {
    test::FakeProcessRunner processes;
    processes.on(u"osascript"_s).outlivesLimit = true;
    AppleScriptRunner runner(processes);
    EXPECT_THROW(test::runTask(runner.runScript(u"x"_s, milliseconds(20000))), TimeoutError);
    // The plain form only stops waiting at its limit and throws, where the bounded form asks for a
    // kill and returns an empty optional.
    EXPECT_EQ(processes.calls()[0].limitKind, LimitKind::StopWaiting);
}

TEST(AppleScriptRunner, StartFailuresReachTheCaller) {
    test::FakeProcessRunner processes;
    processes.on(u"osascript"_s).startFailure = u"not found on PATH"_s;
    AppleScriptRunner runner(processes);
    // The bounded form must throw here too: an empty optional would read as a script that was
    // killed.
    EXPECT_THROW(test::runTask(runner.runScriptBounded(u"x"_s, milliseconds(1000))), Failure);
    EXPECT_THROW(test::runTask(runner.runScript(u"x"_s)), Failure);
}

TEST(ScriptFailure, ExitCodeOrExecutionErrorMeansFailed) {
    const struct {
        // The fields are exit code, standard output and standard error. The third case fails in
        // spite of exit code 0, because its standard error contains "execution error"; "got an
        // error" alone is not enough.
        ProcessResult result;
        bool failed;
    } cases[] = {
        {{0, u"anything"_s, u"Out 1, Out 2"_s}, false},
        {{1, QString(), QString()}, true},
        {{0, QString(), u"123:130: execution error: Logic Pro got an error (-1719)"_s}, true},
        {{0, u"execution error"_s, QString()}, false}, // only standard error counts
        {{0, QString(), u"System Events got an error"_s}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scriptFailed(c.result), c.failed) << c.result.stdErr.toStdString();
    }
    try {
        // The prefix is joined to the standard error text as it is, so callers bring their own
        // colon and space.
        throwIfScriptFailed({1, QString(), u"boom"_s}, u"Failed to get hardware outputs: "_s);
        ADD_FAILURE();
    } catch (const Failure &error) {
        EXPECT_EQ(error.message(), u"Failed to get hardware outputs: boom"_s);
    }
    EXPECT_NO_THROW(throwIfScriptFailed({0, QString(), u"fine"_s}, u"x"_s));
}

// Against the osascript stand-in: the kill really ends the child process.
TEST(AppleScriptRunnerWithStandIn, AHangingScriptIsGoneWhenTheRunnerReturns) {
    test::FakeTools tools;
    // Both rules fit the hanging script, and the test needs the narrower first one to be taken for
    // it.
    tools.setRules({{"rules", {{{"tool", "osascript"}, {"contains", "hang"}, {"delayMs", 20000}},
                               {{"tool", "osascript"}, {"stderr", "Out 1, Out 2\n"}}}}});
    test::FakeClock clock(test::FakeClock::Mode::manual);
    QtProcessRunner processes(clock, tools.processEnvironment());
    AppleScriptRunner runner(processes);
    test::LogCapture log;

    // The limit passes once the child hangs in its script.
    const auto hung = test::runTaskTurning(runner.runScriptBounded(u"hang"_s, milliseconds(200)), [&] {
        // Advance only once a delay is pending and the child has logged its call. An earlier step
        // could kill the child before it wrote its line, and the checks on calls() below would
        // find nothing.
        if (clock.nextDueIn() && !tools.calls().empty()) {
            clock.advance(milliseconds(200));
        }
    });
    EXPECT_FALSE(hung.has_value());
    const auto calls = tools.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (QStringList{u"-e"_s, u"hang"_s}));
    EXPECT_FALSE(test::processAlive(calls[0].pid));
    EXPECT_EQ(log.messages(), QStringList{u"osascript timed out after 0s — killed"_s});

    // The same runner has to work again after a kill.
    const auto answered = test::runTask(runner.runScript(u"log outputs"_s));
    EXPECT_EQ(answered.stdErr, u"Out 1, Out 2\n"_s);
}

TEST(AppleScriptRunner, AStringLiteralKeepsQuotesAndBackslashesInside) {
    // Backslashes are doubled as well as quotes escaped. With quotes alone, x\" would become x\\",
    // where the quote closes the literal and the rest runs as script.
    const struct {
        QString text;
        QString literal;
    } cases[] = {
        {u"Mix:"_s, u"\"Mix:\""_s},
        {QString(), u"\"\""_s},
        {u"a\"b"_s, u"\"a\\\"b\""_s},
        {u"x\\\" & do shell script \"rm"_s, u"\"x\\\\\\\" & do shell script \\\"rm\""_s},
        {u"Größe 1"_s, u"\"Größe 1\""_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(appleScriptString(c.text), c.literal) << c.text.toStdString();
    }
}

// The stand-ins append one line per call while a test reads their log: a long script's line
// still being written is no call yet, and no broken JSON.
TEST(FakeToolsLog, ACallStillBeingWrittenIsLeftForTheNextRead) {
    const test::FakeTools tools;
    QFile log(tools.environment().value(u"KAVRIN_FAKE_TOOL_LOG"_s));
    ASSERT_TRUE(log.open(QIODevice::Append));
    // The write stops inside the second record's string, before its newline, and the flush makes
    // that half visible to the reader.
    log.write(R"({"tool":"osascript","args":["-e","first"],"pid":1})" "\n" R"({"tool":"osascript","args":["-e","a lo)");
    log.flush();
    ASSERT_EQ(tools.calls().size(), 1u);
    log.write(R"(ng script"],"pid":2})" "\n");
    log.flush();
    const auto calls = tools.calls();
    // Each read returns the whole log again, so the first record is counted along with the
    // completed second.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args, (QStringList{u"-e"_s, u"a long script"_s}));
}

} // namespace
} // namespace kavrin
