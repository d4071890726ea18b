/*
 * Drives the export screen with a global hot key and checks both the print that lands in the
 * provider's model and the notifications that report it. The setup builds upwards: scripted tools,
 * processes, server and clocks first, then the automations factory and the provider container,
 * then the context, and the navigator with the screen last. Later objects keep references or
 * pointers to earlier ones, so the order of declaration also keeps those alive until the screen is
 * gone. The DAW state must be set before the screen is made, and the hot key pressed only once the
 * screen is ready.
 */
#include "engines/daw/automations/automations_factory.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/session_reads.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "features/export/export_main.h"
#include "local_server_child.h"
#include "logic_fixtures.h"
#include "ptsl_sim.h"
#include "recording_global_hotkeys.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using PlainJson = nlohmann::json;

// A user on Logic Pro opens the Export module: the screen reads the project "Song" (fake-osascript
// playing Logic, the real local server beside it), and Cmd+Alt+V on three selected tracks asks for a
// name in the system dialog and adds the print, confirmed for two seconds.
TEST(ExportRoad, LogicProShortcutPrintsTheSelectionUnderTheTypedName) {
    test::FakeTools tools;
    // The typed name comes back with spaces around it and a line break, so the print's name below
    // also shows that the answer is trimmed.
    tools.setRules(test::logicRulesWith(
        "song", PlainJson::array({{{"tool", "osascript"}, {"contains", "-- kavrin:setTrackNameExport"}, {"stderr", "  Stems \n"}}})));
    test::StandInProcesses processes{tools.processEnvironment()};
    test::LocalServerChild server{test::LocalServerChild::Recording::on};
    // The DAW's own waits pass at once; the screen's and the notification's wait for the test.
    test::FakeClock dawClock;
    // In manual mode time moves only through advance(), so the notification can't close before its
    // first two events are checked.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::RecordingNotifications notifications;
    test::RecordingGlobalHotkeys hotkeys;
    // Makes a new repository on each call, all talking to the one server child. It captures by
    // reference, so the server and the DAW clock must outlive whatever holds this function.
    const auto localServer = [&server, &dawClock](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
        return std::make_unique<LocalServerRepository>(server.address(), dawClock, bounds);
    };
    // Only the Logic settings get a working local server; the other maker returns null and the Pro
    // Tools address is an unused one, so the test can pass only along the Logic path.
    AutomationsFactory factory{ProToolsAutomations::Services{dawClock, processes, notifications,
                                                             test::unusedLoopbackAddress()},
                               [] { return std::unique_ptr<LocalServerApi>(); },
                               LogicAutomationsSettings{localServer, {}, {}}};

    // The temporary folder holds the preferences file and also serves as the applications folder,
    // which keeps the user's own settings out of the test.
    QTemporaryDir folder;
    ProviderContainer container{std::make_shared<SettingsPreferences>(folder.filePath(u"preferences.ini"_s))};
    // The override goes in before the first read from the container, so the reads below find these
    // services.
    container.overrideWith(dawServicesProvider,
                           std::make_shared<DawServices>(DawServices{.clock = dawClock,
                                                                     .processes = processes,
                                                                     .ptslAddress = test::unusedLoopbackAddress(),
                                                                     .applications = folder.path(),
                                                                     .localServerPort = server.port(),
                                                                     .makeLocalServer = localServer}));
    const auto utility = container.read(utilityStatesProvider);
    utility->daw = RunningDaw::logic;
    utility->currentDaw = Daw::logicpro;
    ManagerClient manager{u"http://127.0.0.1:9"_s, clock};
    AppContext context{container};
    context.clock = &clock;
    context.manager = &manager;
    context.notifications = &notifications;
    context.globalHotkeys = &hotkeys;
    // The automations are fetched through the provider at each call, after the DAW was set to
    // Logic above.
    context.automations = [&] { return automationsProvider.read(container, factory); };
    context.sessions.getLogicProjectPath = [&container]() -> QCoro::Task<> { co_await getLogicProjectPath(container); };
    test::StandInServices standIns;
    standIns.wire(context);
    Navigator navigator{&context.exportNavigatorKey};
    navigator.resize(1000, 700);

    auto *screen = new ExportMain(context);
    navigator.push(screen);
    test::showForInput(navigator);
    ASSERT_TRUE(test::spinUntil([&] { return screen->isReady(); }));
    const auto model = container.read(exportProvider);
    EXPECT_FALSE(model->sessionTracks.empty()) << "the mixer's tracks were read";
    EXPECT_EQ(model->sampleRate, 48000);

    ASSERT_EQ(hotkeys.press(Qt::Key_V, HotkeyModifier::meta | HotkeyModifier::alt), 1);
    // The print is added only after the name dialog has answered, so its arrival is waited for
    // before the first element is read.
    ASSERT_TRUE(test::spinUntil([&] { return !model->prints().empty(); }));

    const auto print = model->prints()[0];
    EXPECT_EQ(print->name, u"Stems"_s);
    QStringList names;
    for (const TrackModel &track : print->tracks) {
        names << track.name;
    }
    // The second name holds a comma. Comparing lists shows that it stayed one track: a split at
    // commas would give four names instead of three.
    EXPECT_EQ(names, (QStringList{u"Kick"_s, u"Pads, Strings"_s, u"Bass"_s}));
    EXPECT_TRUE(print->format.individualTracks);
    // Exactly two events so far: the notification is created and shown, its text counting the
    // three tracks, and it is still open.
    EXPECT_EQ(notifications.events,
              (QStringList{u"create 1: Individual tracks print created"_s, u"show 1: Stems: 3 - tracks"_s}));
    // Moving the clock by the full two seconds releases the wait, and the close arrives as the
    // third event.
    clock.advance(2s);
    ASSERT_TRUE(test::spinUntil([&] { return notifications.events.size() == 3; }));
    EXPECT_EQ(notifications.events.last(), u"close 1"_s);
}

} // namespace
} // namespace kavrin
