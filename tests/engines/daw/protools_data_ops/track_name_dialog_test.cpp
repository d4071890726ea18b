/*
 * Plays setTrackNameExport against a fake osascript to pin how the dialog's outcome becomes a
 * name, then checks how the icon is found and written into the script text. The first test goes
 * from rule to run to result with fresh tools for each case. The second needs only files on disk,
 * because it reads the built script and never runs it.
 */
#include "engines/daw/protools_data_ops/track_name_dialog.h"

#include "base/async/process_runner.h"
#include "fake_tools.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using PlainJson = nlohmann::json;

// What the dialog's log on standard error becomes, as fake-osascript plays the system dialog.
TEST(TrackNameDialog, TheAnswerOnStandardErrorIsTheName) {
    struct Case {
        const char *stdErr;
        int exitCode;
        QString name;
    };
    // White space at both ends goes, and the rest is taken literally, so ZELTAERROR is a name like
    // another. With exit code 1 the same stream carries an error message, which must not become a
    // name: the result is empty.
    const std::vector<Case> cases{
        {"Drums\n", 0, u"Drums"_s},
        {"   Lead Vox  \n", 0, u"Lead Vox"_s},
        {"ZELTAERROR\n", 0, u"ZELTAERROR"_s},
        {"\n", 0, u""_s},
        {"", 0, u""_s},
        {"0:12: execution error: Not authorised to send Apple events. (-1743)\n", 1, u""_s},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.stdErr);
        test::FakeTools tools;
        tools.setRules({{"rules",
                         PlainJson::array({{{"tool", "osascript"},
                                       {"contains", "-- kavrin:setTrackNameExport"},
                                       {"stderr", each.stdErr},
                                       {"exitCode", each.exitCode}}})}});
        test::StandInProcesses processes{tools.processEnvironment()};
        EXPECT_EQ(test::runTask(setTrackNameExport(processes, u"/nowhere/kavrin"_s)), each.name);
        // One run, its script as one argument after -e: nothing passes through a shell.
        const auto calls = tools.calls();
        // Asserted rather than expected, because the lines below index into the list.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].tool, u"osascript"_s);
        ASSERT_EQ(calls[0].args.size(), 2);
        EXPECT_EQ(calls[0].args[0], u"-e"_s);
        EXPECT_EQ(test::scriptNameOf(calls[0].args), u"setTrackNameExport"_s);
    }
}

// The icon is the bundle's own, found from the executable inside it; a path with a quote or a
// backslash stays inside its string literal.
TEST(TrackNameDialog, TheBundleIconEntersTheScriptAsAnEscapedLiteral) {
    QTemporaryDir temp;
    const QString bundle = temp.path() + u"/My \"Best\" \\ App.app"_s;
    ASSERT_TRUE(QDir().mkpath(bundle + u"/Contents/MacOS"_s));
    ASSERT_TRUE(QDir().mkpath(bundle + u"/Contents/Resources"_s));
    const QString executable = bundle + u"/Contents/MacOS/Kavrin"_s;
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(executable).open(QIODevice::WriteOnly);

    EXPECT_EQ(trackNameDialogIcon(executable), std::nullopt) << "no icon file yet";
    const QString icon = bundle + u"/Contents/Resources/AppIcon.icns"_s;
    QFile(icon).open(QIODevice::WriteOnly);
    EXPECT_EQ(trackNameDialogIcon(executable), icon);
    EXPECT_EQ(trackNameDialogIcon(temp.path() + u"/kavrin"_s), std::nullopt) << "not inside a bundle";

    const QString script = _buildTrackNameDialogScript(icon);
    // Each quote gains a backslash and the backslash is doubled.
    EXPECT_TRUE(script.contains(u"POSIX file \""_s + temp.path() + u"/My \\\"Best\\\" \\\\ App.app/Contents/Resources/AppIcon.icns\""_s))
        << script.toStdString();
    EXPECT_FALSE(_buildTrackNameDialogScript(std::nullopt).contains(u"with icon"_s));
}

} // namespace
} // namespace kavrin
