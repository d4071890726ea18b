/*
 * Checks how project control and Logic's window operations look up the name Logic runs under and
 * then drive osascript and open. Two tests go through ControlledLogic, where StandInProcesses runs
 * in the environment of a FakeTools and the tests read back the recorded calls; the others script
 * a FakeProcessRunner, which can also make a program fail to start. In both arrangements the rules
 * are set before the code under test runs, and a fresh name cache for each control or runner keeps
 * one case's lookup out of the next.
 */
#include "engines/daw/logic/logic_project_control.h"
#include "engines/daw/window_operations.h"

#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "logic_fixtures.h"
#include "run_task.h"
#include "standin_processes.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct ControlledLogic {
    explicit ControlledLogic(const std::string &variant) { tools.setRules(test::logicRules(variant)); }

    // Builds a new control with an empty name cache at each call, so checking and closing in the
    // same test can't lean on a name the other one found.
    LogicProjectControl control() {
        return LogicProjectControl(LogicScriptRunner(processes, std::make_shared<LogicProcessNameCache>()));
    }
    // Keeps the calls in recorded order and leaves out other tools, so the pgrep lookups don't
    // disturb the counts of scripts.
    std::vector<test::FakeTools::Call> callsOf(const QString &tool) const {
        std::vector<test::FakeTools::Call> found;
        for (const auto &call : tools.calls()) {
            if (call.tool == tool) {
                found.push_back(call);
            }
        }
        return found;
    }

    test::FakeTools tools;
    // Must stay declared after tools: members are initialized in declaration order, and this one
    // takes its environment from tools.
    test::StandInProcesses processes{tools.processEnvironment()};
};

TEST(LogicProjectControl, ChecksAndClosesTheProjectUnderTheRunningName) {
    const struct {
        std::string variant;
        bool running;
        bool closed;
    } cases[] = {
        {"song", true, true},
        {"creator-studio", true, true},
        {"no-logic", false, false},
        {"refused", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variant);
        ControlledLogic logic(c.variant);
        test::LogCapture log;
        EXPECT_EQ(test::runTask(logic.control().checkLogicRunning()), c.running);
        EXPECT_EQ(test::runTask(logic.control().closeLogic()), c.closed);
        // Without a saved project the window is left open.
        const auto scripts = logic.callsOf(u"osascript"_s);
        // The count covers both calls above. A failed save leaves out the script that would follow
        // it, hence 2 instead of 3.
        ASSERT_EQ(scripts.size(), c.closed ? 3u : 2u);
        EXPECT_EQ(log.contains(u"Save logic pro failed"_s), !c.closed);
    }
}

TEST(LogicProjectControl, OpensOnlyAnAbsolutePathAsOneArgument) {
    const struct {
        const char *name;
        QString path;
        // Means that open was called, not that it succeeded: the missing project has both opened
        // and logsFailure true, while a relative path is refused and logged before any call.
        bool opened;
        bool logsFailure;
    } cases[] = {
        {"a project with blanks in its path", u"/Users/tester/Music/My Song; rm -rf ~.logicx"_s, true, false},
        {"a path open can't find", u"/Users/tester/Music/Missing.logicx"_s, true, true},
        {"a relative path", u"Song.logicx"_s, false, true},
        {"an option", u"-a Terminal"_s, false, true},
        {"nothing", u""_s, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControlledLogic logic("song");
        test::LogCapture log;
        test::runTask(logic.control().openProjectLogic(c.path));
        const auto opens = logic.callsOf(u"open"_s);
        if (c.opened) {
            ASSERT_EQ(opens.size(), 1u);
            // Comparing the whole list shows that blanks and the semicolon arrive inside a single
            // argument and that nothing is added around the path.
            EXPECT_EQ(opens[0].args, QStringList{c.path});
        } else {
            EXPECT_TRUE(opens.empty());
        }
        EXPECT_EQ(log.messages().filter(u"Opening logic pro failed"_s).size(), c.logsFailure ? 1 : 0);
    }
}

// osascript missing altogether: answered, logged, never thrown.
TEST(LogicProjectControl, AScriptThatCantStartIsAnsweredFalse) {
    test::FakeProcessRunner processes;
    // Given without arguments, the rule answers for both names. Neither is found, yet the scripts
    // are still tried under the usual name, so it is their start that fails.
    processes.on(u"pgrep"_s).result.exitCode = 1;
    processes.on(u"osascript"_s).startFailure = u"No such file"_s;
    processes.on(u"open"_s).startFailure = u"No such file"_s;
    const LogicProjectControl control(LogicScriptRunner(processes, std::make_shared<LogicProcessNameCache>()));
    test::LogCapture log;
    EXPECT_FALSE(test::runTask(control.checkLogicRunning()));
    EXPECT_FALSE(test::runTask(control.closeLogic()));
    test::runTask(control.openProjectLogic(u"/Users/tester/Song.logicx"_s));
    EXPECT_TRUE(log.contains(u"Save logic pro failed"_s));
    EXPECT_TRUE(log.contains(u"Opening logic pro failed"_s));
}

// Logic's window operations can follow the name Logic runs as; a pgrep that can't run leaves the
// usual name and still doesn't throw.
TEST(DawWindowOperations, LogicOperationsAddressTheRunningProcess) {
    const struct {
        const char *name;
        std::function<QCoro::Task<>(DawWindowOperations &, LogicScriptRunner)> run;
    } operations[] = {
        {"createNewTrackDialog", [](auto &ops, auto runner) { return ops.createNewTrackDialog(runner); }},
        {"closeMixerLogic", [](auto &ops, auto runner) { return ops.closeMixerLogic(runner); }},
        {"reopenLogic", [](auto &ops, auto runner) { return ops.reopenLogic(runner); }},
    };
    for (const auto &op : operations) {
        for (const bool pgrepRuns : {true, false}) {
            SCOPED_TRACE(std::string(op.name) + (pgrepRuns ? "" : ", pgrep can't run"));
            test::FakeProcessRunner processes;
            if (pgrepRuns) {
                processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result.exitCode = 1;
                // Keeps the default result, which has to count as found: the first name is turned
                // down with exit code 1 and the lookup settles on this one.
                processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro Creator Studio"_s});
            } else {
                processes.on(u"pgrep"_s).startFailure = u"No such file"_s;
            }
            processes.on(u"osascript"_s);
            DawWindowOperations ops(processes);
            test::runTask(op.run(ops, LogicScriptRunner(processes, std::make_shared<LogicProcessNameCache>())));
            // The lookups come before the script, so the last call is the script however many
            // times pgrep was asked.
            const ProcessRequest &script = processes.calls().back();
            ASSERT_EQ(script.program, u"osascript"_s);
            // The closing quote is part of both patterns, so the shorter name can't match inside
            // the longer one and exactly one of the two checks expects a hit.
            EXPECT_EQ(script.args.value(1).contains(u"application \"Logic Pro Creator Studio\""_s), pgrepRuns);
            EXPECT_EQ(script.args.value(1).contains(u"application \"Logic Pro\""_s), !pgrepRuns);
        }
    }
}

} // namespace
} // namespace kavrin
