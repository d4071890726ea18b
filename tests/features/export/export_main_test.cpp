#include "features/export/export_main.h"

#include "base/async/errors.h"
#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "export_rig.h"
#include "fake_tools.h"
#include "features/export/internal/bus_reading_overlay.h"
#include "features/export/internal/export_main_model.h"
#include "features/export/internal/export_main_view.h"
#include "features/export/internal/prints_table.h"
#include "log_capture.h"
#include "ptsl_sim.h"
#include "screenshot.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/shell/zelta_app_bar.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

RouteOutput output(const QString &name) { return RouteOutput{name, u"out"_s}; }

// The DAW reads start-up made: every process run but the prints view's language check, which asks
// whether Pro Tools runs.
std::vector<ProcessRequest> dawReads(const test::ExportRig &rig) {
    std::vector<ProcessRequest> reads;
    for (const ProcessRequest &call : rig.processes.calls()) {
        if (!(call.program == u"pgrep"_s && call.args == QStringList{u"Pro Tools"_s})) {
            reads.push_back(call);
        }
    }
    return reads;
}

// Pro Tools with the session "Song" of two tracks open.
test::PtslSim songSession() {
    return test::PtslSim(test::simSessions(
        "/Sessions/Song.ptx", nlohmann::ordered_json::array({test::simTrack("Kick"), test::simTrack("Bass")}), {}));
}

QStringList exportOutputNames(ProviderContainer &container) {
    QStringList names;
    for (const RouteOutput &route : container.read(routeOutputProvider)->routeOutputsExport) {
        names << route.name;
    }
    return names;
}

// Which of start-up's reads ran, by the lines each writes and the DAW scripts it starts.
struct StartUpCase {
    const char *what;
    std::optional<std::vector<RouteOutput>> routes;
    std::vector<RouteOutput> outputsBefore;
    std::optional<RunningDaw> daw;
    Daw currentDaw;
    // Expected:
    bool readsOutputs;
    bool proToolsSession;
    bool logicReads;
    QStringList outputsAfter;
};

class ExportStartUp : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(ExportStartUp, ReadsWhatTheSituationAsksAndRegistersTheHotKeys) {
    const StartUpCase &row = GetParam();
    test::PtslSim sim = songSession();
    test::ExportRig rig(sim.address());
    rig.daws(row.daw, row.currentDaw);
    rig.container.read(routeOutputProvider)->setRouteOutputsExport(row.outputsBefore);
    test::LogCapture log;

    rig.open({}, row.routes);

    EXPECT_EQ(log.contains(u"Getting outputs export"_s), row.readsOutputs);
    EXPECT_EQ(log.contains(u"DEBUG INIT: Refreshing Pro Tools data (new session)"_s), row.proToolsSession);
    EXPECT_EQ(rig.logicProjectReads > 0, row.logicReads);
    // Only a Pro Tools session's start-up reads its tracks.
    EXPECT_EQ(rig.model()->sessionTracks.size(), row.proToolsSession ? 2u : 0u);
    if (!row.readsOutputs) {
        // Nothing of the DAW is touched.
        EXPECT_TRUE(dawReads(rig).empty());
    }
    if (!row.outputsAfter.isEmpty() || !row.readsOutputs) {
        EXPECT_EQ(exportOutputNames(rig.container), row.outputsAfter);
    }
    EXPECT_EQ(rig.hotkeys.events,
              (QStringList{u"register Cmd+Alt+C"_s, u"register Ctrl+Alt+C"_s, u"register Cmd+Alt+V"_s}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportStartUp,
    ::testing::Values(
        StartUpCase{"recall", std::vector{output(u"Out 1-2"_s), output(u"Bus 3"_s)}, {}, RunningDaw::proTools,
                    Daw::protools, false, false, false, {u"Out 1-2"_s, u"Bus 3"_s}},
        StartUpCase{"routes but outputs read already", std::vector{output(u"Bus 3"_s)}, {output(u"Out 1-2"_s)},
                    RunningDaw::proTools, Daw::protools, false, false, false, {u"Out 1-2"_s}},
        StartUpCase{"outputs read already", std::nullopt, {output(u"Out 1-2"_s)}, RunningDaw::proTools, Daw::protools,
                    false, false, false, {u"Out 1-2"_s}},
        StartUpCase{"no DAW", std::nullopt, {}, RunningDaw::none, Daw::protools, false, false, false, {}},
        StartUpCase{"Pro Tools", std::nullopt, {}, RunningDaw::proTools, Daw::protools, true, true, false, {}},
        // Both DAWs running: the one in front is read, as the print settings dialog does.
        StartUpCase{"both DAWs, Pro Tools in front", std::nullopt, {}, RunningDaw::both, Daw::protools, true, true, false, {}},
        StartUpCase{"both DAWs, Logic Pro in front", std::nullopt, {}, RunningDaw::both, Daw::logicpro, true, false, true, {}},
        StartUpCase{"Logic Pro", std::nullopt, {}, RunningDaw::logic, Daw::logicpro, true, false, true, {}},
        StartUpCase{"an empty recalled list is no recall", std::vector<RouteOutput>{}, {}, RunningDaw::logic,
                    Daw::logicpro, true, false, true, {}}),
    [](const ::testing::TestParamInfo<StartUpCase> &info) {
        std::string name = info.param.what;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

// A read that fails ends only the guarded part: the failure is logged and the keys still come.
TEST(ExportMain, AFailedReadStillRegistersTheHotKeys) {
    test::ExportRig rig;
    rig.daws(RunningDaw::logic, Daw::logicpro);
    rig.context.sessions.getLogicProjectPath = []() -> QCoro::Task<> {
        throw Failure(u"Logic Pro did not answer"_s);
        co_return;
    };
    test::LogCapture log;

    ExportMain *screen = rig.open();

    EXPECT_TRUE(log.contains(u"Pro Tools not running"_s));
    EXPECT_EQ(rig.hotkeys.live.size(), 3u);
    EXPECT_TRUE(screen->isReady());
}

// Unreadable stored categories and favourites cost only themselves: the screen says so once, the
// start-up ends as usual, and a second screen with nothing left out says nothing.
TEST(ExportMain, EntriesLeftOutOfTheStoredListsAreReportedOnce) {
    test::PtslSim sim = songSession();
    test::ExportRig rig(sim.address());
    rig.daws(RunningDaw::proTools, Daw::protools);
    rig.preferences->setValue(u"export_categories"_s, u"{\"categories\":["_s);
    rig.preferences->setValue(u"favoritePrints"_s, u"[42]"_s);

    rig.open();

    EXPECT_EQ(rig.presenter->shown, QStringList{ExportMainModel::kEntriesLeftOutText});
    EXPECT_EQ(rig.hotkeys.live.size(), 3u);
    EXPECT_EQ(rig.preferences->getString(u"favoritePrints"_s), u"[42]"_s) << "the stored text stays";

    rig.preferences->remove(u"export_categories"_s);
    rig.preferences->remove(u"favoritePrints"_s);
    rig.open();
    EXPECT_EQ(rig.presenter->shown.size(), 1);
}

// The screen is replaced once while its start-up still waits on the DAW and once after it ended:
// the first registers nothing, the second takes its keys with it, the newest holds the only three.
TEST(ExportMain, AReplacedScreenLeavesOnlyTheNewestScreensThreeHotKeys) {
    test::ExportRig rig;
    rig.daws(RunningDaw::logic, Daw::logicpro);
    bool hold = true;
    bool held = false;
    rig.context.sessions.getLogicProjectPath = [&rig, &hold, &held]() -> QCoro::Task<> {
        if (hold) {
            held = true;
            co_await rig.clock.delay(1s);
        }
    };

    rig.answerEveryScript();
    auto *first = new ExportMain(rig.context);
    rig.navigator.push(first);
    test::showForInput(rig.navigator);
    ASSERT_TRUE(test::spinUntil([&] { return held; }));
    hold = false;
    rig.open();
    rig.clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.hotkeys.live.size(), 3u);
    rig.open();

    EXPECT_EQ(rig.hotkeys.events, (QStringList{u"register Cmd+Alt+C"_s, u"register Ctrl+Alt+C"_s,
                                               u"register Cmd+Alt+V"_s, u"unregister Cmd+Alt+C"_s,
                                               u"unregister Ctrl+Alt+C"_s, u"unregister Cmd+Alt+V"_s,
                                               u"register Cmd+Alt+C"_s, u"register Ctrl+Alt+C"_s,
                                               u"register Cmd+Alt+V"_s}));
    // Each combination acts once, for the newest screen.
    rig.selection->push_back({test::track(u"Kick"_s)});
    EXPECT_EQ(rig.hotkeys.press(Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt), 1);
    ASSERT_TRUE(test::spinUntil([&] { return rig.model()->prints().size() == 1; }));
    EXPECT_EQ(rig.model()->prints()[0]->name, u"Kick"_s);
}

// Every key takes the variant of the current DAW, also while both DAWs run.
TEST(ExportMain, EachHotKeyTakesTheVariantOfItsDaw) {
    struct Case {
        std::optional<RunningDaw> daw;
        Daw currentDaw;
        int key;
        HotkeyModifiers modifiers;
        bool proToolsVariant;
        bool isSetSoloExport;
        bool individualTracks;
    };
    const auto cmdAlt = HotkeyModifier::meta | HotkeyModifier::alt;
    const auto ctrlAlt = HotkeyModifier::control | HotkeyModifier::alt;
    const std::vector<Case> cases{
        {RunningDaw::proTools, Daw::protools, Qt::Key_C, cmdAlt, true, true, false},
        {RunningDaw::proTools, Daw::protools, Qt::Key_C, ctrlAlt, true, false, false},
        {RunningDaw::proTools, Daw::protools, Qt::Key_V, cmdAlt, true, true, true},
        {RunningDaw::both, Daw::protools, Qt::Key_C, cmdAlt, true, true, false},
        {RunningDaw::both, Daw::protools, Qt::Key_V, cmdAlt, true, true, true},
        {RunningDaw::both, Daw::logicpro, Qt::Key_C, ctrlAlt, false, false, false},
        {RunningDaw::both, Daw::logicpro, Qt::Key_V, cmdAlt, false, true, true},
        {RunningDaw::logic, Daw::logicpro, Qt::Key_C, ctrlAlt, false, false, false},
        {RunningDaw::logic, Daw::logicpro, Qt::Key_V, cmdAlt, false, true, true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE((runningDawCode(each.daw) + u" "_s + hotkeyText(each.key, each.modifiers)).toStdString());
        test::ExportRig rig;
        // Outputs read already: start-up leaves the DAW alone.
        rig.container.read(routeOutputProvider)->setRouteOutputsExport({output(u"Out 1-2"_s)});
        rig.daws(each.daw, each.currentDaw);
        rig.selection->push_back({test::track(u"Kick"_s)});
        rig.open();
        test::LogCapture log;

        ASSERT_EQ(rig.hotkeys.press(each.key, each.modifiers), 1);

        if (each.proToolsVariant) {
            // Pro Tools' list comes over PTSL, which isn't there: the shortcut ends without a print.
            ASSERT_TRUE(test::spinUntil([&] { return rig.selectionReads == 1; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(log.contains(u"CREATING PRINT FROM HOTKEY"_s), each.key == Qt::Key_C);
            continue;
        }
        ASSERT_TRUE(test::spinUntil([&] { return rig.model()->prints().size() == 1; }));
        const auto print = rig.model()->prints()[0];
        EXPECT_EQ(print->isSetSoloExport, each.isSetSoloExport);
        EXPECT_EQ(print->format.individualTracks, each.individualTracks);
    }
}

// A recalled queued session: its prints become the model's own (a tick reaches the model's
// listeners), its one format stands in for a missing format list, and nothing is read from the DAW.
TEST(ExportMain, ARecallTakesThePrintsOverAndFallsBackToItsOneFormat) {
    test::ExportRig rig;
    rig.daws(RunningDaw::proTools, Daw::protools);
    auto recalled = ExportDataModel::create();
    recalled->audioFormat = AudioFormat::aiff;
    recalled->bitDepth = 16;
    recalled->sampleRate = 48000;
    recalled->baseFileName = u"Song"_s;
    PrintModel::Args args;
    args.name = u"Drums"_s;
    recalled->addPrint(PrintModel::create(args));
    rig.container.read(exportAudioFormatsProvider)->addAudioFormat();

    ExportMain *screen = rig.open(recalled, std::vector{output(u"Out 1-2"_s)});

    const auto model = rig.model();
    ASSERT_EQ(model->prints().size(), 1u);
    EXPECT_EQ(model->baseFileName, u"Song"_s);
    const auto formats = rig.container.read(exportAudioFormatsProvider)->formats();
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0]->audioFormat, AudioFormat::aiff);
    EXPECT_EQ(formats[0]->bitDepth, 16);
    EXPECT_EQ(formats[0]->sampleRate, 48000);
    EXPECT_EQ(exportOutputNames(rig.container), QStringList{u"Out 1-2"_s});
    EXPECT_TRUE(dawReads(rig).empty());

    // A tick on the recalled print reaches the footer's count.
    auto *count = screen->findChild<QLabel *>(u"selectedCount"_s);
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return count->text() == u"0 of 1 prints selected"_s; })) << count->text().toStdString();
    model->prints()[0]->selected = true;
    model->prints()[0]->notifyListeners();
    EXPECT_TRUE(test::spinUntil([&] { return count->text() == u"1 of 1 prints selected"_s; })) << count->text().toStdString();
}

// The screen once its start-up has read the session: the prints made by the shortcuts in the table,
// the footer under it.
TEST(ExportMain, ShowsTheSessionsPrintsOnceStartedUp) {
    test::PtslSim sim = songSession();
    test::ExportRig rig(sim.address());
    rig.daws(RunningDaw::proTools, Daw::protools);
    ExportMain *screen = rig.open();
    for (const QString &name : {u"Drums"_s, u"Bass"_s, u"Full mix"_s}) {
        PrintModel::Args args;
        args.name = name;
        args.selected = name != u"Bass"_s;
        args.fromShortcut = true;
        args.tracks = rig.model()->sessionTracks;
        rig.model()->addPrint(PrintModel::create(args));
    }
    QCoreApplication::processEvents();

    auto *view = screen->findChild<ExportMainView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->table(), nullptr);
    EXPECT_TRUE(view->table()->isVisible());
    // Each print on its row, named and ticked as the model has it, and the footer counting them.
    for (const auto &print : rig.model()->prints()) {
        SCOPED_TRACE(print->name.toStdString());
        QWidget *row = view->table()->rowOf(*print);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->findChild<QLineEdit *>(u"name"_s)->text(), print->name);
        EXPECT_EQ(row->findChild<ZeltaCheckbox *>(u"select"_s)->value(), print->selected);
    }
    auto *count = screen->findChild<QLabel *>(u"selectedCount"_s);
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return count->text() == u"2 of 3 prints selected"_s; })) << count->text().toStdString();
    test::saveScreenshot(rig.navigator, u"kavrin-export-screen.png"_s);
}

// The overlay of the routing read comes and goes with the store's flag and follows its count.
TEST(ExportMain, TheBusOverlayShowsWhileTracksAreRead) {
    test::ExportRig rig;
    rig.daws(RunningDaw::none, Daw::protools);
    ExportMain *screen = rig.open();
    const auto utility = rig.container.read(utilityStatesProvider);
    EXPECT_EQ(screen->findChild<BusReadingOverlay *>(), nullptr);

    utility->setExportTrackCount(100);
    utility->setGettingExportTracks(true);
    auto *overlay = screen->findChild<BusReadingOverlay *>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->trackCount(), 100);
    rig.clock.advance(5s);
    EXPECT_EQ(overlay->percentText(), u"17%"_s);
    test::saveScreenshot(rig.navigator, u"kavrin-export-bus-reading.png"_s);

    utility->setGettingExportTracks(false);
    EXPECT_FALSE(overlay->isVisible());
}

// Start-up brings each stored favourite up to date with the session it opens on: the session's
// tracks it lacks come in unticked, the export categories it lacks come in as copies, coloured.
TEST(ExportMain, StartUpBringsEachFavouriteUpToDateWithTheSession) {
    test::PtslSim sim = songSession();
    test::ExportRig rig(sim.address());
    rig.daws(RunningDaw::proTools, Daw::protools);
    ExportLocalData stored;
    auto categories = std::make_shared<ExportCategoryList>();
    categories->push_back(ExportCategory::create({.categoryName = u"Drums"_s, .id = u"drums"_s, .color = 0xFF0000CC,
                                                  .routeOutput = RouteOutput{u"Drum Bus"_s, u"bus"_s}}));
    stored.setAllCategories(categories);
    saveExportSettingsLocal(*rig.preferences, stored);
    ExportDataModel favourites;
    favourites.addPrint(PrintModel::create({.name = u"Fav"_s, .favorite = true}));
    writeFavoritePrints(*rig.preferences, favourites);
    test::LogCapture log;

    rig.open();

    ASSERT_EQ(rig.model()->prints().size(), 1u);
    const auto favourite = rig.model()->prints()[0];
    QStringList tracks;
    for (const TrackModel &track : favourite->tracks) {
        tracks << track.name;
        EXPECT_FALSE(track.selected) << track.name.toStdString();
    }
    EXPECT_EQ(tracks, (QStringList{u"Kick"_s, u"Bass"_s}));
    ASSERT_EQ(favourite->categories->size(), 1u);
    const auto &copy = (*favourite->categories)[0];
    EXPECT_EQ(copy->categoryName, u"Drums"_s);
    EXPECT_NE(copy, rig.container.read(exportCategoriesProvider)->categories()[0]);
    EXPECT_EQ(copy->color, ExportCategory::defaultColor) << "no track feeds the bus";
    EXPECT_TRUE(log.contains(u"DEBUG setCategoriesFromTracks: Print 'Fav' now has 2 tracks after processing"_s));
}

} // namespace
} // namespace kavrin
