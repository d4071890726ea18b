#include "engines/daw/window_operations.h"

#include "engines/services/applescript_runner.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "golden.h"
#include "log_capture.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The script's naming comment, its first line.
QString scriptFirstLine(const ProcessRequest &request) {
    // The arguments are "-e" and then the script. value(1) gives an empty text when there is no
    // second argument, so a wrong call fails the comparison instead of stopping the run.
    return request.args.value(1).section(u'\n', 0, 0);
}

// The script comment need not be unique: the two ways of opening the colour palette share one, and
// just their error lines tell them apart. A new operation gets the checks on logging and on the
// limit by being added to the table.
struct Operation {
    const char *name;
    std::function<QCoro::Task<>(DawWindowOperations &)> run;
    QString scriptComment;
    QString errorLine;
};

const std::vector<Operation> &operations() {
    // Built at the first call and kept for the rest of the run, so the reference handed out stays
    // valid and nothing depends on the order in which globals are set up.
    static const std::vector<Operation> table = {
        {"createNewTrackDialog", [](auto &ops) { return ops.createNewTrackDialog(); },
         u"-- kavrin: create new track dialog"_s, u"Error on create new track dialog"_s},
        {"closeMixerLogic", [](auto &ops) { return ops.closeMixerLogic(); },
         u"-- kavrin: close mixer logic"_s, u"Error on close mixer logic"_s},
        {"reopenLogic", [](auto &ops) { return ops.reopenLogic(); }, u"-- kavrin: reopen logic"_s,
         u"Error on reopen logic"_s},
        {"setMixView", [](auto &ops) { return ops.setMixView(); }, u"-- kavrin: set mix view"_s,
         u"Error on set mix view"_s},
        {"setEditView", [](auto &ops) { return ops.setEditView(); }, u"-- kavrin: set edit view"_s,
         u"Error on set edit view"_s},
        {"openProToolsColorPalette", [](auto &ops) { return ops.openProToolsColorPalette(); },
         u"-- kavrin: open color palette"_s, u"Error on opening color palette"_s},
        {"openColorPalette", [](auto &ops) { return ops.openColorPalette(); },
         u"-- kavrin: open color palette"_s, u"Error on open color palette osascript"_s},
        {"closeProToolsColorPalette", [](auto &ops) { return ops.closeProToolsColorPalette(); },
         u"-- kavrin: close color palette"_s, u"Error on close pro tools color palette"_s},
        {"closeProToolsWindow", [](auto &ops) { return ops.closeProToolsWindow(u"Mix:"_s); },
         u"-- kavrin: close pro tools window"_s, u"Error on close pro tools window"_s},
    };
    return table;
}

// Each operation logs its own line when its script reports an execution error, stays quiet when
// it doesn't (a non-zero exit alone is not an error here), and never throws, not even when
// osascript can't be started.
TEST(DawWindowOperations, LogTheirOwnLineOnAScriptErrorAndNeverThrow) {
    const struct {
        const char *name;
        // Changes the rule in place, since a start failure and a result are set through different
        // fields.
        std::function<void(test::FakeProcessRunner::Rule &)> answer;
        bool logsError;
        bool mentionsStartFailure;
    } outcomes[] = {
        {"clean run", [](auto &rule) { rule.result = {0, u""_s, u""_s}; }, false, false},
        {"exit 1 without execution error", [](auto &rule) { rule.result = {1, u""_s, u"odd"_s}; }, false, false},
        {"execution error",
         [](auto &rule) { rule.result = {1, u""_s, u"0:10: execution error: Can't get window (-1728)"_s}; },
         true, false},
        {"osascript can't start", [](auto &rule) { rule.startFailure = u"No such file"_s; }, true, true},
    };
    // Nine operations with four outcomes give 36 runs. Runner and log are new in each, so a line
    // or a call from one run can't be counted in the next.
    for (const Operation &op : operations()) {
        for (const auto &outcome : outcomes) {
            SCOPED_TRACE(std::string(op.name) + ", " + outcome.name);
            test::FakeProcessRunner processes;
            outcome.answer(processes.on(u"osascript"_s));
            DawWindowOperations ops(processes);
            test::LogCapture log;
            EXPECT_NO_THROW(test::runTask(op.run(ops)));
            // One call even when the script fails: a step is not tried again. It is an ASSERT
            // because the next lines index into the list.
            ASSERT_EQ(processes.calls().size(), 1u);
            EXPECT_EQ(processes.calls()[0].args.value(0), u"-e"_s);
            EXPECT_EQ(scriptFirstLine(processes.calls()[0]), op.scriptComment);
            if (!outcome.logsError) {
                EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
            } else if (outcome.mentionsStartFailure) {
                ASSERT_EQ(log.messages().size(), 1);
                // When osascript can't start, the reason follows the operation's line after a
                // colon, as there is no script output to go by.
                EXPECT_TRUE(log.messages()[0].startsWith(op.errorLine + u": "_s));
                EXPECT_TRUE(log.messages()[0].contains(u"No such file"_s));
            } else {
                // An execution error logs the bare line; the script's own text, here the one with
                // -1728, is not repeated.
                EXPECT_EQ(log.messages(), QStringList{op.errorLine});
            }
        }
    }
}

// Only setEditView is bounded; the others wait for their script however long it takes.
TEST(DawWindowOperations, OnlySetEditViewHasALimitAndItKillsTheScript) {
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        test::FakeProcessRunner processes;
        processes.on(u"osascript"_s);
        DawWindowOperations ops(processes);
        test::runTask(op.run(ops));
        const ProcessRequest &request = processes.calls().at(0);
        // The name becomes a std::string first, because comparing two const char pointers would
        // compare addresses and not letters.
        if (std::string(op.name) == "setEditView") {
            EXPECT_EQ(request.limit, std::chrono::milliseconds(30s));
            // The kind matters as much as the time: Kill means the hanging script is ended and not
            // just left behind.
            EXPECT_EQ(request.limitKind, LimitKind::Kill);
        } else {
            EXPECT_FALSE(request.limit.has_value());
        }
    }
}

// Two lines are expected, in this order: the one about the killed osascript and then the step's
// own. The usual "Error on set edit view" must not appear, and the step returns normally instead
// of throwing.
TEST(DawWindowOperations, SetEditViewThatHangsGivesUpAtItsBound) {
    test::FakeProcessRunner processes;
    processes.on(u"osascript"_s).outlivesLimit = true;
    DawWindowOperations ops(processes);
    test::LogCapture log;
    test::runTask(ops.setEditView());
    EXPECT_EQ(log.messages(), (QStringList{osascriptKilledText(30s), u"Timed out on set edit view"_s}));
}

// The script logs one answer per window, and a single True is enough: "False" for Edit followed by
// "True" for Mix means open. An osascript that can't start also gives false, so a caller can't
// tell that apart from a window that is closed.
TEST(DawWindowOperations, HasProToolsWindowOpenReadsTheLoggedAnswer) {
    const struct {
        const char *name;
        std::function<void(test::FakeProcessRunner::Rule &)> answer;
        bool open;
    } cases[] = {
        {"Edit then Mix", [](auto &rule) { rule.result = {0, u""_s, u"False\nTrue\n"_s}; }, true},
        {"only Edit", [](auto &rule) { rule.result = {0, u""_s, u"False\n"_s}; }, false},
        {"no window", [](auto &rule) { rule.result = {0, u""_s, u""_s}; }, false},
        {"osascript can't start", [](auto &rule) { rule.startFailure = u"No such file"_s; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeProcessRunner processes;
        c.answer(processes.on(u"osascript"_s));
        DawWindowOperations ops(processes);
        EXPECT_EQ(test::runTask(ops.hasProToolsWindowOpen(u"Mix:"_s)), c.open);
        // The fragment has to appear inside quotes, as the text that the script compares window
        // titles with.
        EXPECT_TRUE(processes.calls().at(0).args.value(1).contains(u"contains \"Mix:\""_s));
    }
}

// The Logic operations address the process they are given, escaped like any name.
TEST(DawWindowOperations, LogicOperationsAddressTheGivenProcess) {
    // The name holds quotes and a backslash, the characters that need escaping in an AppleScript
    // string.
    const QString process = u"Logic \"Pro\" \\ X"_s;
    test::FakeProcessRunner processes;
    processes.on(u"osascript"_s);
    DawWindowOperations ops(processes);
    test::runTask(ops.reopenLogic(process));
    test::runTask(ops.createNewTrackDialog(process));
    test::runTask(ops.closeMixerLogic(process));
    ASSERT_EQ(processes.calls().size(), 3u);
    for (const ProcessRequest &call : processes.calls()) {
        SCOPED_TRACE(scriptFirstLine(call).toStdString());
        const QString script = call.args.value(1);
        EXPECT_TRUE(script.contains(u"tell application "_s + appleScriptString(process)));
        // The default name in quotes can't come from the given one, so finding it would mean that
        // a step had ignored its argument.
        EXPECT_FALSE(script.contains(u"\"Logic Pro\""_s));
    }
    // Without an argument the step goes back to "Logic Pro". This is a fourth call, which is why
    // it comes after the count and the loop above.
    test::runTask(ops.closeMixerLogic());
    EXPECT_TRUE(processes.calls().back().args.value(1).contains(u"tell process \"Logic Pro\""_s));
}

// The whole text is compared, so any change to these scripts, even in spacing, needs its golden
// file changed too.
TEST(DawWindowOperations, WindowScriptBuildersMatchTheirGoldenFiles) {
    test::expectMatchesGolden(closeProToolsWindowsScript(u"Mix:"_s), u"window_operations/close_window_mix.applescript"_s);
    test::expectMatchesGolden(hasProToolsWindowOpenScript(u"Mix:"_s), u"window_operations/has_window_mix.applescript"_s);
    // A fragment can't end its string and become script code.
    const QString fragment = u"Edit: \"x\" \\ y"_s;
    test::expectMatchesGolden(closeProToolsWindowsScript(fragment), u"window_operations/close_window_escaped.applescript"_s);
    test::expectMatchesGolden(hasProToolsWindowOpenScript(fragment), u"window_operations/has_window_escaped.applescript"_s);
}

// The Pro Tools rules that come with fake-osascript, as a healthy Pro Tools with an Edit window
// open answers the import's window steps.
nlohmann::json proToolsImportRules() {
    QFile file(QStringLiteral(KAVRIN_STANDIN_RULES_DIR "/pro-tools.json"));
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. If the
    // file is missing the test still stops, as parsing an empty text throws.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(file.readAll().toStdString());
}

// The rules have an Edit window open and no Mix window. Closing Mix is then a step with nothing to
// close, and it must stay as quiet as the others.
TEST(DawWindowOperations, RunAgainstFakeOsascriptWithTheProToolsImportRules) {
    test::FakeTools tools;
    tools.setRules(proToolsImportRules());
    test::StandInProcesses processes(tools.processEnvironment());
    DawWindowOperations ops(processes);
    test::LogCapture log;
    EXPECT_TRUE(test::runTask(ops.hasProToolsWindowOpen(u"Edit:"_s)));
    EXPECT_FALSE(test::runTask(ops.hasProToolsWindowOpen(u"Mix:"_s)));
    test::runTask(ops.closeProToolsWindow(u"Mix:"_s));
    test::runTask(ops.setEditView());
    test::runTask(ops.openColorPalette());
    test::runTask(ops.closeProToolsColorPalette());
    test::runTask(ops.setMixView());
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
    const auto calls = tools.calls();
    // Two questions and five steps, with one osascript call for each.
    ASSERT_EQ(calls.size(), 7u);
    for (const auto &call : calls) {
        EXPECT_EQ(call.tool, u"osascript"_s);
        // The naming comment has to be the very start of the script, with no blank line or space
        // before it.
        EXPECT_TRUE(call.args.value(1).startsWith(u"-- kavrin: "_s));
    }
}

} // namespace
} // namespace kavrin
