/*
 * Checks how Permissions turns the outcome of osascript into granted or refused, and which
 * settings pane it opens through the open tool. The tests replace the processes at one of two
 * levels: FakeProcessRunner hands back a prepared result or a start failure, while FakeTools with
 * StandInProcesses works from rules and an environment, so the lookup on PATH takes part. Either
 * way a Permissions object is built over an AppleScriptRunner and the same process runner, its
 * tasks are run to their end, and the recorded calls and log lines are compared.
 */
#include "engines/services/permissions.h"

#include "base/async/errors.h"
#include "engines/services/applescript_runner.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

using FakeRule = test::FakeProcessRunner::Rule;

// The two probes read the same output differently. Printed "false" refuses Accessibility but not
// Automation, while error -1743 refuses both. Another failure, such as exit code 1 with error
// -600, still counts as granted.
TEST(Permissions, ProbesAnswerFalseOnlyForTheirOwnSignOfRefusal) {
    using Probe = QCoro::Task<bool> (Permissions::*)();
    // Member pointers let one loop body run both probes, each row naming the probe to call and the
    // script it must send.
    const Probe accessibility = &Permissions::hasAccessabilityPermission;
    const Probe automation = &Permissions::hasAutomationPermission;
    const struct {
        Probe probe;
        QString script;
        ProcessResult result;
        bool granted;
    } cases[] = {
        {accessibility, accessibilityProbeScript(), {0, u"true\n"_s, QString()}, true},
        {accessibility, accessibilityProbeScript(), {0, u"false\n"_s, QString()}, false},
        {accessibility, accessibilityProbeScript(),
         {1, QString(), u"execution error: osascript is not authorized to send Apple events. (-1743)"_s}, false},
        // Any other trouble doesn't count as a refusal of Accessibility.
        {accessibility, accessibilityProbeScript(), {1, QString(), u"execution error: System Events got an error (-600)"_s}, true},
        {automation, automationProbeScript(), {0, u"true\n"_s, QString()}, true},
        // No front application could be asked: the script still ran with System Events' permission.
        {automation, automationProbeScript(), {0, u"false\n"_s, QString()}, true},
        {automation, automationProbeScript(),
         {1, QString(), u"execution error: Not authorized to send Apple events to System Events. (-1743)"_s}, false},
        {automation, automationProbeScript(), {1, QString(), u"some warning"_s}, true},
    };
    for (const auto &c : cases) {
        test::FakeProcessRunner processes;
        // This rule names no arguments, so it would answer whichever script was sent; the check on
        // the recorded arguments is what ties each probe to its own script.
        processes.on(u"osascript"_s).result = c.result;
        AppleScriptRunner scripts(processes);
        Permissions permissions(scripts, processes);
        EXPECT_EQ(test::runTask((permissions.*c.probe)()), c.granted)
            << c.script.left(40).toStdString() << " / " << c.result.stdOut.toStdString() << c.result.stdErr.toStdString();
        EXPECT_EQ(processes.calls()[0].args, (QStringList{u"-e"_s, c.script}));
    }
}

// A script that ran and failed gives an answer, but an osascript that never started gives none, so
// the probe throws. Permissions is built here without the lookup function that a later test passes
// as third argument.
TEST(Permissions, AProbeWhoseOsascriptCantStartFails) {
    test::FakeProcessRunner processes;
    processes.on(u"osascript"_s).startFailure = u"not found on PATH"_s;
    AppleScriptRunner scripts(processes);
    Permissions permissions(scripts, processes);
    EXPECT_THROW(test::runTask(permissions.hasAccessabilityPermission()), Failure);
    EXPECT_THROW(test::runTask(permissions.hasAutomationPermission()), Failure);
}

TEST(Permissions, TheStartUpCheckOpensTheAccessibilityPaneOnlyWhenRefused) {
    const struct {
        QString probeAnswer;
        bool opens;
    } cases[] = {{u"false"_s, true}, {u"true"_s, false}};
    for (const auto &c : cases) {
        test::FakeTools tools;
        // The probe's rule is picked by a piece of its script and prints the answer of the case;
        // the rule for open only lets that call succeed and be recorded.
        tools.setRules({{"rules",
                         {{{"tool", "osascript"}, {"contains", "UI elements enabled"}, {"stdout", c.probeAnswer.toStdString() + "\n"}},
                          {{"tool", "open"}}}}});
        test::StandInProcesses processes(tools.processEnvironment());
        AppleScriptRunner scripts(processes);
        Permissions permissions(scripts, processes);
        test::runTask(permissions.checkAccessibilityPermissions());
        const auto calls = tools.calls();
        // The probe itself is the first recorded call, so a refusal makes two calls and a grant
        // leaves one.
        ASSERT_EQ(calls.size(), c.opens ? 2u : 1u);
        if (c.opens) {
            EXPECT_EQ(calls[1].tool, u"open"_s);
            EXPECT_EQ(calls[1].args, QStringList{
                u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s});
        }
    }
}

TEST(Permissions, TheStartUpRequestsPrintTheirTroubleAndNeverFail) {
    const struct {
        // An empty optional stands for a process that can't start, which is a different path from
        // a ProcessResult with exit code 1. In the second case the automation error x is not
        // printed at all, while the assistive error y is; in the third case both requests print a
        // line, each with its own opening words.
        std::optional<ProcessResult> automation; // nothing: osascript can't start
        std::optional<ProcessResult> assistive;
        QStringList printed;
    } cases[] = {
        {ProcessResult{0, u"Finder"_s, QString()}, ProcessResult{0, u"1.3.6"_s, QString()}, {}},
        {ProcessResult{1, QString(), u"execution error: x"_s}, ProcessResult{1, QString(), u"execution error: y"_s},
         {u"Error when requesting assistive access: execution error: y"_s}},
        {std::nullopt, std::nullopt,
         {u"Failed to request automation permissions: Failed to start osascript: gone"_s,
          u"Exception when requesting assistive access: Failed to start osascript: gone"_s}},
    };
    for (const auto &c : cases) {
        test::FakeProcessRunner processes;
        const auto answer = [](FakeRule &rule, const std::optional<ProcessResult> &result) {
            if (result) {
                rule.result = *result;
            } else {
                rule.startFailure = u"gone"_s;
            }
        };
        // Both requests run osascript, so the rules tell them apart by a fragment of the script;
        // changing that text in Permissions means changing it here too.
        answer(processes.onContaining(u"osascript"_s, u"return name of first application process"_s), c.automation);
        answer(processes.onContaining(u"osascript"_s, u"get version"_s), c.assistive);
        AppleScriptRunner scripts(processes);
        Permissions permissions(scripts, processes);
        test::LogCapture log;
        EXPECT_NO_THROW(test::runTask(permissions.requestAutomationPermissions()));
        EXPECT_NO_THROW(test::runTask(permissions.requestAssistiveAccess()));
        // Comparing the whole list also proves that nothing else was logged and that the
        // automation line comes first, as the requests were run in that order.
        EXPECT_EQ(log.lines(), c.printed);
    }
}

// The probes as the app runs them: osascript looked up on the PATH the runner uses.
TEST(Permissions, WithoutOsascriptOnPathBothProbesAnswerGrantedWithOneLogLine) {
    const struct {
        bool toolsOnPath;
        const char *accessibilityAnswer;
        const char *automationError;
        bool accessibility;
        bool automation;
    } cases[] = {
        {true, "true\n", "", true, true},
        {true, "false\n", "execution error: Not authorized to send Apple events to System Events. (-1743)", false,
         false},
        {false, "false\n", "execution error: Not authorized (-1743)", true, true},
    };
    for (const auto &c : cases) {
        test::FakeTools tools;
        // The first rule serves the accessibility probe by its script text; the second has no such
        // condition and is there for the automation probe.
        tools.setRules({{"rules",
                         {{{"tool", "osascript"}, {"contains", "UI elements enabled"}, {"stdout", c.accessibilityAnswer}},
                          {{"tool", "osascript"}, {"stderr", c.automationError}, {"stdout", "true\n"}}}}});
        QProcessEnvironment environment = tools.processEnvironment();
        if (!c.toolsOnPath) {
            // This replaces the whole PATH rather than adding to it, so a real osascript on the
            // machine can't be found either.
            environment.insert(u"PATH"_s, QDir::tempPath() + u"/kavrin-no-such-folder"_s);
        }
        test::StandInProcesses processes(environment);
        AppleScriptRunner scripts(processes);
        // The lambda copies the environment after PATH may have been changed, so the lookup and
        // the process runner work from the same PATH.
        Permissions permissions(scripts, processes, [environment] { return osascriptFound(environment); });
        test::LogCapture log;
        // Twice, as the permission screen asks once a second.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(test::runTask(permissions.hasAccessabilityPermission()), c.accessibility);
            EXPECT_EQ(test::runTask(permissions.hasAutomationPermission()), c.automation);
        }
        // Two rounds of two probes make four calls when the tool is found. Without it no process
        // is started, and the four answers share a single log line, so polling doesn't fill the
        // log.
        EXPECT_EQ(tools.calls().size(), c.toolsOnPath ? 4u : 0u);
        EXPECT_EQ(log.lines().size(), c.toolsOnPath ? 0 : 1) << log.lines().join(u'|').toStdString();
    }
}

// The address must be the only argument of a single open call; swapping the two panes would fail
// both rows.
TEST(Permissions, EachOpenButtonOpensItsOwnPane) {
    using Open = QCoro::Task<> (Permissions::*)();
    const struct {
        Open open;
        QString address;
    } cases[] = {
        {&Permissions::openAccessibilityPreferences,
         u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s},
        {&Permissions::openAutomationPreferences,
         u"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"_s},
    };
    for (const auto &c : cases) {
        test::FakeProcessRunner processes;
        processes.on(u"open"_s);
        AppleScriptRunner scripts(processes);
        Permissions permissions(scripts, processes);
        test::runTask((permissions.*c.open)());
        ASSERT_EQ(processes.calls().size(), 1u);
        EXPECT_EQ(processes.calls()[0].args, QStringList{c.address});
    }
}

} // namespace
} // namespace kavrin
