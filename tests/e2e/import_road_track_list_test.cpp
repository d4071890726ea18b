/*
 * Runs a whole trip through the import feature in one test: real WAV files are dropped on the
 * screen, classified, edited with simulated mouse and keys, then imported into a simulated Pro
 * Tools session. The track store behind `instrumentNotifierProvider` is the shared state, since
 * the gestures change it, the import works from the same providers, and the closing checks compare
 * the session and the recorded palette clicks with it. Each stage waits for its visible result
 * before the next begins, because the work finishes through the event loop. The two helpers at the
 * top find an open pop-up menu and click an entry in it.
 */
#include "../features/import/real_converter.h"
#include "../features/import/wav_files.h"
#include "app/app_screens.h"
#include "base/async/clock.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/protools/pro_tools_import_engine.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "engines/repositories/ptsl_repository.h"
#include "engines/services/posthog_client.h"
#include "engines/services/supabase_client.h"
#include "fake_clock.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "features/import/home.h"
#include "features/kit/home_preferences.h"
#include "features/import/internal/processed_track_card.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_forms.h"
#include "file_drop.h"
#include "import_screen_rig.h"
#include "local_server_child.h"
#include "platform/desktop_notifications.h"
#include "platform/secret_store.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "services_sim.h"
#include "short_waits_clock.h"
#include "standin_processes.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "ui/platform/hot_keys.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// A pop-up menu is a top-level widget, so it is searched for among the application's windows, not
// under the screen. The visibility test skips a menu that has closed but still exists. Null means
// no such menu is open yet, which lets callers poll it.
QMenu *shownMenu(const QString &name) {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (menu != nullptr && menu->isVisible() && menu->objectName() == name) {
            return menu;
        }
    }
    return nullptr;
}

// Clicks the centre of the entry's rectangle, as a mouse would, instead of triggering the action
// directly. A missing entry records a non-fatal failure and returns, so the caller carries on and
// stops at its own next wait.
void clickEntry(QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// Stems dropped on the Import screen and classified by the real local server; then, as a user
// would, one is renamed in place, two are moved to another class by the row menu and Cmd+Z takes
// the last move back. The import into ptsl-sim names the session's tracks as the list does and
// colours each by the class the list shows it in.
TEST(ImportRoad, RenamedAndMovedTracksReachTheSessionAsTheListShowsThem) {
    // Pro Tools with an empty session; the local server imports into it.
    test::PtslSim sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                           {"tracks", Json::array()}});
    // The server is started with the sim's address, so the sim has to exist first.
    test::LocalServerChild localServer{test::LocalServerChild::Recording::on, {u"--ptsl"_s, sim.address()}};
    test::ServicesSim services;
    QTemporaryDir folder;
    QTemporaryDir monoOut;
    test::RecordingConverterRunner kv(monoOut.path());
    e2e::NoDawRunning noDaw;
    e2e::ConverterAndOthers screenProcesses(kv, noDaw);
    test::FakeClock clock(test::FakeClock::Mode::manual);
    MemorySecretStore secrets;
    SupabaseClient backend({services.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    HotKeys hotKeys;

    const QString stems = folder.filePath(u"Stems"_s);
    QDir().mkpath(stems);
    const int frames = 24000;
    for (const QString &stem : {u"Kick.wav"_s, u"Bass DI.wav"_s, u"Lead Vox.wav"_s}) {
        test::writeWav16(stems + u"/"_s + stem, 1, test::monoFrames(frames, test::tone));
    }
    // Pad is the only stereo stem. Its right channel is the same tone 13 frames ahead, so the two
    // channels are not plain copies of each other.
    test::writeWav16(stems + u"/Pad.wav"_s, 2,
                     test::stereoFrames(frames, test::tone, [](int i) { return test::tone(i + 13); }));

    e2e::ImportScreenRig screen({.clock = clock,
                                 .screenClock = clock,
                                 .processes = screenProcesses,
                                 .localServer = localServer,
                                 .folder = folder.path()});
    screen.context->backend = &backend;
    screen.context->hotKeys = &hotKeys;
    Home *home = screen.show({1100, 700});
    ProviderContainer &providers = *screen.providers;
    AppContext &context = *screen.context;
    Navigator &navigator = *screen.navigator;
    // Keyboard focus and key events depend on an active window, so activation is awaited before
    // any gesture.
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));

    QWidget *zone = home->findChild<QWidget *>(u"dropZone"_s);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(test::dropFiles(zone, {stems}));
    const auto store = providers.read(instrumentNotifierProvider);
    const auto flow = providers.read(importStateFlowProvider);
    // The size check has to come first: `all_of` is true for an empty list, so without it the wait
    // could end before any stem arrived. The four tracks are the three mono stems and Pad.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return store->tracks.size() == 4 && !flow->isClassifying && !flow->isConvertingToMono &&
                   std::all_of(store->tracks.begin(), store->tracks.end(),
                               [](const auto &track) { return track->processed; });
        },
        60s));
    auto *list = home->findChild<WaveForms *>();
    ASSERT_NE(list, nullptr);
    // The rows are awaited apart from the store, because the lookups below go from a track to its
    // row widget.
    ASSERT_TRUE(test::spinUntil([&] { return list->rows().size() == 4; }));

    // Looks up by `oldName`, which still finds Kick after its rename changes `name`. The result is
    // null for an unknown file, and callers use it unchecked, so pass only the stems dropped
    // above.
    const auto rowNamed = [&](const QString &oldName) -> TrackRow * {
        for (const auto &track : store->tracks) {
            if (track->oldName == oldName) {
                return list->rowOf(track->key);
            }
        }
        return nullptr;
    };
    // Dereferences the search result directly, so the file must be in the store.
    const auto trackNamed = [&](const QString &oldName) {
        return *std::find_if(store->tracks.begin(), store->tracks.end(),
                             [&](const auto &track) { return track->oldName == oldName; });
    };
    // Several rounds, so that events posted while handling one round get their turn in a later
    // one.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    };

    // Kick is renamed in place: a double click on its name, the new name, Enter.
    ProcessedTrackCard *kick = rowNamed(u"Kick.wav"_s)->processedCard();
    QTest::mouseDClick(kick->nameLabel(), Qt::LeftButton, {}, kick->nameLabel()->rect().center());
    // Keys typed before the field has focus could be lost, so the wait comes before the typing.
    ASSERT_TRUE(test::spinUntil([&] { return kick->renameField()->hasFocus(); }));
    QTest::keyClicks(kick->renameField(), u"kick in"_s);
    QTest::keyClick(kick->renameField(), Qt::Key_Return);
    // The rename also stores a row in the `naming` table of the simulated services; exactly one is
    // expected.
    ASSERT_TRUE(test::spinUntil([&] { return services.table(u"naming"_s).size() == 1; }));

    // Bass and then Pad move to a class that none of the tracks is in; Cmd+Z takes Pad's back.
    const auto classes = providers.read(instrumentProvider)->instruments;
    // Ignores case, so a class that differs from a track's type only in letter case still counts
    // as held.
    const auto held = [&](const InstrumentClass &instrumentClass) {
        return std::any_of(store->tracks.begin(), store->tracks.end(), [&](const auto &track) {
            return track->type.compare(instrumentClass.getName(), Qt::CaseInsensitive) == 0;
        });
    };
    // Takes the first class that no track has, so that each move is a real change of type.
    // `classes` is a local copy, which keeps this iterator valid while the providers change.
    const auto target = std::find_if(classes.begin(), classes.end(), [&](const auto &c) { return !held(c); });
    ASSERT_NE(target, classes.end());
    const auto padBefore = trackNamed(u"Pad.wav"_s);
    // Type and colour are copied out before the move, so the check after the undo compares against
    // the earlier values, whatever happens to the track itself.
    const QString padType = padBefore->type;
    const quint32 padColour = padBefore->color;
    for (const QString &file : {u"Bass DI.wav"_s, u"Pad.wav"_s}) {
        TrackRow *row = rowNamed(file);
        QTest::mousePress(row, Qt::RightButton, {}, QPoint(6, 6));
        QTest::mouseRelease(row, Qt::RightButton, {}, QPoint(6, 6));
        ASSERT_TRUE(test::spinUntil([&] { return shownMenu(u"trackMenu"_s) != nullptr; }));
        QMenu *menu = shownMenu(u"trackMenu"_s);
        for (QAction *action : menu->actions()) {
            if (action->text() == u"Change category"_s) {
                // Highlighting the entry and then pressing Right opens the submenu by keyboard,
                // with no need for hover timing.
                menu->setActiveAction(action);
            }
        }
        QTest::keyClick(menu, Qt::Key_Right);
        ASSERT_TRUE(test::spinUntil([&] { return shownMenu(u"changeCategoryMenu"_s) != nullptr; }));
        clickEntry(shownMenu(u"changeCategoryMenu"_s), target->getName());
        ASSERT_TRUE(test::spinUntil([&] { return trackNamed(file)->type == target->getName(); }));
        settle();
    }
    // One rename and two moves make three changes. The undo below should leave two: the rename and
    // Bass's move.
    ASSERT_EQ(store->changes.size(), 3u);
    // The user is back in the app's window (offscreen, a closed pop-up hands nothing back).
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    // Qt maps `ControlModifier` to the Cmd key on macOS.
    QTest::keyPress(list, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyRelease(list, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(store->changes.size(), 2u);
    EXPECT_EQ(trackNamed(u"Pad.wav"_s)->type, padType);
    EXPECT_EQ(trackNamed(u"Pad.wav"_s)->color, padColour);
    EXPECT_EQ(trackNamed(u"Bass DI.wav"_s)->color, target->color);
    // The name was typed as "kick in" but is held with a capital K, and the session must show that
    // form too.
    EXPECT_EQ(trackNamed(u"Kick.wav"_s)->name, u"Kick in"_s);

    // The import, into the session on ptsl-sim.
    test::FakeTools tools;
    {
        std::ifstream in(KAVRIN_STANDINS_DIR "/fake_osascript/pro-tools.json");
        tools.setRules(Json::parse(in));
    }
    test::StandInProcesses processes(tools.processEnvironment());
    test::ShortWaitsClock dawClock(3s);
    test::FakeClock ptslLimits(test::FakeClock::Mode::manual);
    UnavailableDesktopNotifications notifications;
    // The repository gets the address of the same sim that the local server was started with, so
    // both work on one session.
    const auto repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslLimits),
                                                   PtslImportServices{dawClock, processes, localServer.address()});
    const std::vector<ImportFailure> failures =
        e2e::importWorkspace(providers, repository, RoutingFolders::create(processes, notifications));
    EXPECT_TRUE(failures.empty());

    // The sim writes its state out as it goes.
    EXPECT_TRUE(test::spinUntil([&] { return sim.state()["tracks"].size() == store->tracks.size(); }, 20s));
    QStringList session;
    const Json state = sim.state();
    for (const Json &track : state["tracks"]) {
        session << QString::fromStdString(track["name"].get<std::string>());
    }
    QStringList listed;
    for (const auto &track : store->tracks) {
        listed << track->name;
    }
    // Both lists are sorted because track order is not under test. Duplicates stay in, so a track
    // imported twice would still show up as a difference.
    session.sort();
    listed.sort();
    EXPECT_EQ(session, listed);
    EXPECT_TRUE(session.contains(u"Kick in"_s));

    // One palette cell per class the list holds, Bass in its new class's colour and Pad back in
    // its own.
    static const QRegularExpression cell(u"click UI element (\\d+) of row (\\d+)"_s);
    QStringList clicked;
    for (const auto &call : tools.calls()) {
        if (call.tool == u"osascript"_s && test::scriptNameOf(call.args) == u"palette click"_s) {
            // `value(1)` gives an empty string if the argument is absent. The key would then be
            // just "_", which fails the comparison instead of passing unnoticed.
            const auto match = cell.match(call.args.value(1));
            clicked << match.captured(2) + u"_"_s + match.captured(1);
        }
    }
    QStringList expected;
    for (const auto &track : store->tracks) {
        const QString colour = proToolsImportColour(track->color, store->colorCodeSettings);
        // Tracks that share a colour need one cell between them, so each colour is listed once.
        // Repeated clicks are likewise collapsed below before comparing.
        if (!expected.contains(colour)) {
            expected << colour;
        }
    }
    clicked.removeDuplicates();
    clicked.sort();
    expected.sort();
    EXPECT_EQ(clicked, expected);
    EXPECT_TRUE(clicked.contains(proToolsImportColour(target->color, store->colorCodeSettings)));
    // The backend goes with the test: the answer to the rename's row comes in first.
    EXPECT_TRUE(test::spinUntil([&] { return list->namingRowsInFlight() == 0; }));
    // The context holds a plain pointer to a local object, so it is cleared once no naming request
    // is pending.
    context.backend = nullptr;
}

} // namespace
} // namespace kavrin
