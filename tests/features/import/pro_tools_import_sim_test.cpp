/*
 * Drives a whole Pro Tools import with nothing to import against a PTSL simulator and checks that
 * no memory location is left behind. The simulator holds the session and logs the requests it
 * gets, while a fake process runner answers the outside programs and logs their calls. Both reach
 * the app through one provider override, which is set before the import starts. Once the task has
 * finished, the test compares the order of requests, the session's state, the window scripts and
 * the notifications.
 */
#include "features/import/pro_tools_import_driver.h"
#include "features/kit/session_import_builder.h"

#include "engines/daw/daw_services.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "ptsl_sim.h"
#include "import_screen_wiring.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Names stay in order of arrival, repeats included, so indexOf on the result finds the first
// request of a kind.
QStringList commandsOf(const test::PtslSim &sim) {
    QStringList commands;
    for (const Json &request : sim.requests()) {
        commands << QString::fromStdString(request["command"].get<std::string>());
    }
    return commands;
}

// The app's steps against ptsl-sim, with every window script answered empty (no Edit or Mix
// window open): an empty list arranges the windows, makes 999 on the run's own channel, recalls
// and deletes it, and puts the windows back.
TEST(ProToolsImportDriverOnPtslSim, AnEmptyImportLeavesNoMarkerInTheSession) {
    test::PtslSim sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                           {"tracks", Json::array({test::simTrack("Vox")})}});
    test::FakeProcessRunner processes;
    // pgrep prints the ids of the processes it matches, so one id reads as one match.
    processes.on(u"pgrep"_s).result.stdOut = u"4242\n"_s;
    processes.on(u"osascript"_s);
    // PTSL's limits pass only when a test moves this clock.
    test::FakeClock clock(test::FakeClock::Mode::manual);
    ProviderContainer providers(std::make_shared<MemoryPreferences>());
    // The clock, the runner and the simulator are declared before the container, so they are
    // destroyed after it.
    providers.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                    .clock = clock,
                                                    .processes = processes,
                                                    .ptslAddress = sim.address(),
                                                    .executablePath = u"/Applications/Zelta!.app/Zelta!"_s}));
    providers.read(instrumentNotifierProvider)->setStripSilenceActive(false);
    AppContext context(providers);
    test::RecordingNotifications notifications;
    context.notifications = &notifications;
    QWidget page;

    test::StandInServices standIns;
    test::runTask(sessionDialogImport(&page, importNeeds(test::wireImportNeeds(context, standIns)),
                                      workspaceImportJob(providers), {}));

    const QStringList commands = commandsOf(sim);
    const auto at = [&](const QString &command) { return commands.indexOf(command); };
    // indexOf gives -1 for a command that was not sent. Were this one missing, -1 would still be
    // less than a later position and the next check would pass, so its presence is asserted first.
    ASSERT_GE(at(u"CreateMemoryLocation"_s), 0) << commands.join(u' ').toStdString();
    EXPECT_LT(at(u"CreateMemoryLocation"_s), at(u"SelectMemoryLocation"_s));
    EXPECT_LT(at(u"SelectMemoryLocation"_s), at(u"ClearMemoryLocation"_s));
    // The order of requests does not show that the right marker was deleted; the simulator's own
    // list does.
    EXPECT_EQ(sim.state()["memory_locations"], Json::array());
    EXPECT_EQ(providers.read(sessionInfoProvider)->sessionPath, u"/Sessions/Song/Song.ptx"_s);

    QStringList scripts;
    for (const ProcessRequest &call : processes.calls()) {
        // Scripts go by their own name, since osascript is the program for all of them; other
        // calls go by their program.
        scripts << (call.program == u"osascript"_s ? test::scriptNameOf(call.args) : call.program);
    }
    // Neither window reads as open, so the Edit window the run opened is closed again at the end.
    EXPECT_EQ(scripts, (QStringList{u"pgrep"_s, u"focus"_s, u"has pro tools window open"_s,
                                    u"has pro tools window open"_s, u"close pro tools window"_s, u"set edit view"_s,
                                    u"cancel scroll to track"_s, u"open color palette"_s, u"focus"_s,
                                    u"track height"_s, u"focus"_s, u"close pro tools window"_s}));
    EXPECT_EQ(notifications.events, (QStringList{u"create 1: Zelta! is"_s,
                                                  u"show 1: Importing your audio files into Pro Tools"_s,
                                                  u"show 1: Importing your audio files into Pro Tools"_s,
                                                  u"close 1"_s}));
}

} // namespace
} // namespace kavrin
