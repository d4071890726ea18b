/*
 * Runs the reads that find out which session or project a DAW has open: the Logic Pro project path
 * with its folder, and the text shown for a session. A Reads object puts fake DAW services into a
 * provider container; a test then scripts what osascript and pgrep answer, or points the PTSL
 * address at a simulated server. The read runs to its end through runTask, and the checks look at
 * the notifiers of the same container, the log or the returned text. Answers have to be scripted
 * before the read is run.
 */
#include "engines/daw/session_reads.h"

#include "engines/daw/daw_services.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct Reads {
    // Member initialisers run before this body, so session and exportData have already been read
    // from the container when the override goes in. The container gets the shared pointer itself,
    // which is why a test can still change services->ptslAddress later.
    Reads() { container.overrideWith(dawServicesProvider, services); }

    // The clock and the runner have to stay above services, which is initialised from them:
    // members are built in the order they are declared.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    std::shared_ptr<DawServices> services = std::make_shared<DawServices>(
        DawServices{.clock = clock, .processes = processes, .ptslAddress = test::unusedLoopbackAddress()});
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<SessionInfoNotifier> session = container.read(sessionInfoProvider);
    std::shared_ptr<ExportDataModel> exportData = container.read(exportProvider);
    test::LogCapture log;
};

// The last case pins down the slash rule: of two final slashes one is dropped and the other stays
// in the path. The folder is then what stands before that slash, /Users/me/Odd.logicx, and not
// /Users/me.
TEST(GetLogicProjectPath, StoresTheDecodedPathAndMakesItsFolderTheExportLocation) {
    const struct {
        const char *name;
        QString document;
        QString path;
        QString folder;
    } cases[] = {
        {"encoded, with a final slash", u"file:///Users/me/Music/My%20Song%20%231.logicx/\n"_s,
         u"/Users/me/Music/My Song #1.logicx"_s, u"/Users/me/Music"_s},
        {"plain", u"  file:///Volumes/Work/Mix.logicx  \n"_s, u"/Volumes/Work/Mix.logicx"_s, u"/Volumes/Work"_s},
        {"UTF-8 escapes", u"file:///Users/me/Caf%C3%A9.logicx/"_s, u"/Users/me/Café.logicx"_s, u"/Users/me"_s},
        {"only one slash dropped", u"file:///Users/me/Odd.logicx//"_s, u"/Users/me/Odd.logicx/"_s,
         u"/Users/me/Odd.logicx"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Reads reads;
        // The rule answers a script that mentions AXDocument. The document goes in the third field
        // of the result with the second left empty, so the read has to take its text from there.
        reads.processes.onContaining(u"osascript"_s, u"AXDocument"_s).result = ProcessResult{0, {}, c.document};
        test::runTask(getLogicProjectPath(reads.container));
        EXPECT_EQ(reads.session->sessionPath, c.path);
        ASSERT_TRUE(reads.exportData->location.has_value());
        EXPECT_FALSE(reads.exportData->location->isSessionFolder);
        EXPECT_EQ(reads.exportData->location->customDirectory, c.folder);
        EXPECT_TRUE(reads.log.messages().contains(u"Logic Pro project path: "_s + c.path));
        // The script names Logic's process, never the project.
        const QString script = reads.processes.calls().at(0).args.value(1);
        EXPECT_TRUE(script.contains(u"process \"Logic Pro\""_s));
        EXPECT_TRUE(script.contains(u"- Tracks"_s));
    }
}

// The missing osascript is matched by the fixed prefix alone, so the wording of the start failure
// after it is left open.
TEST(GetLogicProjectPath, AFailedScriptIsLoggedAndChangesNothing) {
    const struct {
        const char *name;
        bool cannotStart;
        QString logged;
    } cases[] = {
        {"no project window", false,
         u"Error retrieving Logic Pro project path: execution error: Can’t get window 1. (-1719)"_s},
        {"osascript missing", true, u"Error retrieving Logic Pro project path: "_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Reads reads;
        // A path is set beforehand so that a failed read that cleared or overwrote it would show
        // up.
        reads.session->setSessionPath(u"/Sessions/Earlier.logicx"_s);
        auto &rule = reads.processes.on(u"osascript"_s);
        rule.result = ProcessResult{1, {}, u"execution error: Can’t get window 1. (-1719)\n"_s};
        if (c.cannotStart) {
            rule.startFailure = u"No such file or directory"_s;
        }
        EXPECT_NO_THROW(test::runTask(getLogicProjectPath(reads.container)));
        EXPECT_EQ(reads.session->sessionPath, u"/Sessions/Earlier.logicx"_s);
        EXPECT_FALSE(reads.exportData->location.has_value());
        EXPECT_TRUE(reads.log.contains(c.logged));
    }
}

// A file directly under the root gives the empty text, not "/", and so does a name without any
// slash.
TEST(ProjectFolderOf, DropsTheLastPart) {
    EXPECT_EQ(projectFolderOf(u"/Users/me/Song.logicx"_s), u"/Users/me"_s);
    EXPECT_EQ(projectFolderOf(u"/Song.logicx"_s), u""_s);
    EXPECT_EQ(projectFolderOf(u"Song.logicx"_s), u""_s);
}

// Both programs have an answer ready at the same time, so the Daw argument alone decides which one
// is read. Logic's window title "Song B - Tracks" loses its ending and the line break and comes
// out as "Song B".
TEST(ShownSession, ProToolsGivesTheSessionPathLogicProTheProjectName) {
    const test::PtslSim sim({{"session",
                              {{"name", "B"}, {"path", "/Sessions/B/B.ptx"}, {"sample_rate", "SR_48000"},
                               {"bit_depth", "Bit24"}}}});
    Reads reads;
    reads.services->ptslAddress = sim.address();
    reads.processes.on(u"pgrep"_s).result = ProcessResult{0, u"4242\n"_s, {}};
    reads.processes.on(u"osascript"_s).result = ProcessResult{0, {}, u"Song B - Tracks\n"_s};
    EXPECT_EQ(test::runTask(shownSession(reads.container, Daw::protools)), u"/Sessions/B/B.ptx"_s);
    EXPECT_EQ(test::runTask(shownSession(reads.container, Daw::logicpro)), u"Song B"_s);
}

// Neither read throws when it finds nothing; a caller sees the empty text in both cases.
TEST(ShownSession, NothingReadableGivesTheEmptyText) {
    const test::PtslSim sim({{"session", nullptr}});
    Reads reads;
    reads.services->ptslAddress = sim.address();
    // pgrep exits with 1 when no process matches.
    reads.processes.on(u"pgrep"_s).result = ProcessResult{1, {}, {}};
    // The exit code is 0 here, so it is the text, which has no "- Tracks" ending, that must keep
    // it from being shown as a project name.
    reads.processes.on(u"osascript"_s).result = ProcessResult{0, {}, u"execution error\n"_s};
    EXPECT_EQ(test::runTask(shownSession(reads.container, Daw::protools)), u""_s);
    EXPECT_EQ(test::runTask(shownSession(reads.container, Daw::logicpro)), u""_s);
}

} // namespace
} // namespace kavrin
