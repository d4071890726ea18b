/*
 * Pins down how scripts written for "Logic Pro" reach the process name Logic really runs under.
 * One test covers the plain text replacement; the others drive LogicScriptRunner over a
 * FakeProcessRunner: it asks pgrep for the name, keeps the hit in the shared
 * LogicProcessNameCache, rewrites the script and hands it to osascript. A lookup killed at its
 * limit is kept apart from the answer that nothing runs: it throws, lets no script start and
 * leaves the cache as it was.
 */
#include "engines/daw/logic/logic_runner.h"

#include "base/async/errors.h"
#include "fake_process_runner.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString creatorStudio = u"Logic Pro Creator Studio"_s;

// The name is replaced where it stands quoted right after process or application. In the window
// title case the first "Logic Pro" follows process and changes, while the second follows contains
// and stays; "Logic Pro X" stays because the closing quote doesn't come right after Pro.
TEST(LogicRunner, PutsTheRunningNameWhereLogicIsAddressed) {
    const struct {
        const char *name;
        QString processName;
        QString script;
        QString expected;
    } cases[] = {
        {"the usual name changes nothing", u"Logic Pro"_s,
         u"tell process \"Logic Pro\"\ntell application \"Logic Pro\" to activate"_s,
         u"tell process \"Logic Pro\"\ntell application \"Logic Pro\" to activate"_s},
        {"process and application, every time", creatorStudio,
         u"tell application \"Logic Pro\" to activate\ntell process \"Logic Pro\"\nend tell\ntell process \"Logic Pro\""_s,
         u"tell application \"Logic Pro Creator Studio\" to activate\ntell process \"Logic Pro Creator Studio\"\nend tell\n"
         "tell process \"Logic Pro Creator Studio\""_s},
        {"a window title naming Logic Pro stays", creatorStudio,
         u"tell process \"Logic Pro\" to get first window whose name contains \"Logic Pro\""_s,
         u"tell process \"Logic Pro Creator Studio\" to get first window whose name contains \"Logic Pro\""_s},
        {"a dialog's text stays", creatorStudio, u"display dialog \"Logic Pro is busy\""_s,
         u"display dialog \"Logic Pro is busy\""_s},
        {"another name that begins alike stays", creatorStudio, u"tell process \"Logic Pro X\""_s,
         u"tell process \"Logic Pro X\""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withLogicProcessName(c.script, c.processName), c.expected);
    }
}

// A cached name is tried first, and when it is gone the full list is walked from its start. With
// "Logic Pro" cached and only the longer name running, pgrep is therefore asked for "Logic Pro"
// twice before the hit.
TEST(LogicRunner, FindsTheRunningProcessNameAndKeepsItWhileItRuns) {
    const struct {
        const char *name;
        std::optional<QString> cached;
        QStringList running;
        std::optional<QString> expected;
        QStringList looked; // the names pgrep was asked for, in order
    } cases[] = {
        {"the cached name still runs: one look", creatorStudio, {creatorStudio}, creatorStudio, {creatorStudio}},
        {"the cached name is gone: both names in order", u"Logic Pro"_s, {creatorStudio}, creatorStudio,
         {u"Logic Pro"_s, u"Logic Pro"_s, creatorStudio}},
        {"nothing cached, the usual name runs", std::nullopt, {u"Logic Pro"_s}, u"Logic Pro"_s, {u"Logic Pro"_s}},
        {"neither runs", creatorStudio, {}, std::nullopt, {creatorStudio, u"Logic Pro"_s, creatorStudio}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeProcessRunner processes;
        for (const char *candidate : logicProcessNames) {
            const QString name = QString::fromLatin1(candidate);
            // Each candidate gets a rule for its exact arguments, so the exit code depends on the
            // name asked for: 0 for one in running, 1 for the rest.
            processes.on(u"pgrep"_s, QStringList{u"-x"_s, name}).result.exitCode = c.running.contains(name) ? 0 : 1;
        }
        auto cache = std::make_shared<LogicProcessNameCache>();
        cache->name = c.cached;
        const LogicScriptRunner runner(processes, cache);

        EXPECT_EQ(test::runTask(runner.runningLogicProcessName()), c.expected);
        // When neither name runs, expected is empty, so this also demands that a stale cached name
        // is cleared.
        EXPECT_EQ(cache->name, c.expected) << "the cache follows what was found";
        QStringList looked;
        // Collected before logicProcessName is asked, so that whatever that call looks up stays
        // out of the compared list.
        for (const ProcessRequest &call : processes.calls()) {
            ASSERT_EQ(call.program, u"pgrep"_s);
            ASSERT_EQ(call.args.value(0), u"-x"_s);
            looked.append(call.args.value(1));
        }
        EXPECT_EQ(looked, c.looked);
        // Where runningLogicProcessName reports nothing, logicProcessName falls back on the usual
        // name, so a script has a name to address in either case.
        EXPECT_EQ(test::runTask(runner.logicProcessName()), c.expected.value_or(u"Logic Pro"_s));
    }
}

TEST(LogicRunner, RunsScriptsUnderTheRunningName) {
    test::FakeProcessRunner processes;
    processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result.exitCode = 1;
    processes.on(u"pgrep"_s, QStringList{u"-x"_s, creatorStudio}).result.exitCode = 0;
    processes.on(u"osascript"_s).result.stdErr = u"done"_s;
    const LogicScriptRunner runner(processes, std::make_shared<LogicProcessNameCache>());

    // AppleScript's log writes to standard error, so the result must come back with that stream
    // intact.
    EXPECT_EQ(test::runTask(runner.runLogicScript(u"tell process \"Logic Pro\" to log 1"_s)).stdErr, u"done"_s);
    const ProcessRequest &script = processes.calls().back();
    EXPECT_EQ(script.args, (QStringList{u"-e"_s, u"tell process \"Logic Pro Creator Studio\" to log 1"_s}));
}

TEST(LogicRunner, AKilledLookupFailsInsteadOfPassingForNotRunning) {
    using namespace std::chrono_literals;
    const struct {
        const char *name;
        std::optional<QString> cached;
    } cases[] = {
        {"nothing cached", std::nullopt},
        // The cache must survive: a stuck pgrep says nothing about the name Logic runs under.
        {"a cached name", creatorStudio},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeProcessRunner processes;
        processes.on(u"pgrep"_s).outlivesLimit = true;
        processes.on(u"osascript"_s);
        auto cache = std::make_shared<LogicProcessNameCache>();
        cache->name = c.cached;
        const LogicScriptRunner runner(processes, cache);
        // Returns a separate runner that carries the limit. It works on the same cache, which is
        // why the cached name is checked after its failure.
        const LogicScriptRunner bounded = runner.withLookupKillLimit(1500ms);

        EXPECT_THROW(test::runTask(bounded.runLogicScriptBounded(u"log 1"_s, 4s)), TimeoutError);
        EXPECT_EQ(cache->name, c.cached);
        ASSERT_EQ(processes.calls().size(), 1u) << "no script runs after a killed lookup";
        // The lookup carries its own 1500 ms and not the 4 s given for the script, which shows
        // that the two limits are kept apart.
        EXPECT_EQ(processes.calls()[0].limit, std::optional(1500ms));
        EXPECT_EQ(processes.calls()[0].limitKind, LimitKind::Kill);

        // The runner it was made from keeps looking without a limit.
        test::runTask(runner.runLogicScript(u"log 1"_s));
        // One call was recorded before, so index 1 is this run's first lookup. Without a limit the
        // same pgrep rule has nothing to outlive, and the script follows.
        EXPECT_EQ(processes.calls()[1].limit, std::nullopt);
        EXPECT_EQ(processes.calls().back().program, u"osascript"_s);
    }
}

} // namespace
} // namespace kavrin
