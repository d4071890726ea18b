#include "features/export/internal/export_main_model.h"

#include "base/async/errors.h"
#include "export_rig.h"
#include "fake_daw_view.h"
#include "log_capture.h"
#include "ptsl_sim.h"

#include <gtest/gtest.h>

namespace kavrin::export_main_model_test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

const QStringList kThreeKeys{u"register Cmd+Alt+C"_s, u"register Ctrl+Alt+C"_s, u"register Cmd+Alt+V"_s};

// The screen as the start-up sees it: whether it was replaced, what it was told and asked.
struct RecordedScreen {
    bool replaced = false;
    int startedUp = 0;
    int addPrints = 0;
    std::vector<ShortcutPrintRequest> shortcuts;
    std::shared_ptr<test::FakeDawView> view = std::make_shared<test::FakeDawView>();

    ExportMainScreen seam() {
        return {
            .dawView = [this] { return view; },
            .isReplaced = [this] { return replaced; },
            .startedUp = [this] { ++startedUp; },
            .addPrint = [this]() -> QCoro::Task<> {
                ++addPrints;
                co_return;
            },
            .shortcutPrint = [this](ShortcutPrintRequest request) -> QCoro::Task<> {
                shortcuts.push_back(request);
                co_return;
            },
        };
    }
};

// Every piece of work the model started has ended, also after the model went.
bool allEnded(const std::weak_ptr<const int> &frames) {
    const auto count = frames.lock();
    return !count || *count == 0;
}

QStringList exportOutputNames(ProviderContainer &container) {
    QStringList names;
    for (const RouteOutput &route : container.read(routeOutputProvider)->routeOutputsExport) {
        names << route.name;
    }
    return names;
}

// Pro Tools with the session "Song" of two tracks open; `script` as ptsl-sim takes it.
test::PtslSim songSession(nlohmann::ordered_json script = nlohmann::ordered_json::array()) {
    auto document = test::simSessions(
        "/Sessions/Song.ptx", nlohmann::ordered_json::array({test::simTrack("Kick"), test::simTrack("Bass")}), {});
    document["script"] = std::move(script);
    return test::PtslSim(document);
}

bool asked(const test::PtslSim &sim, const std::string &command) {
    for (const auto &request : sim.requests()) {
        if (request.value("command", "") == command) {
            return true;
        }
    }
    return false;
}

struct StartUpCase {
    const char *what;
    std::optional<RunningDaw> daw;
    Daw currentDaw;
    std::optional<std::vector<RouteOutput>> routes;
    std::vector<RouteOutput> outputsBefore;
    // The Logic project read fails; or the Pro Tools track list never answers and its limit passes
    // on the clock.
    bool logicReadFails = false;
    bool trackListHangs = false;
    bool screenReplaced = false;
    // Expected:
    QStringList outputsAfter;
    std::size_t sessionTracks = 0;
    // The loading notices the reads put up over the screen, each taken down again.
    int loadingNotices = 0;
    bool ready = true;

    friend void PrintTo(const StartUpCase &row, std::ostream *out) { *out << row.what; }
};

class ExportMainModelStartUp : public ::testing::TestWithParam<StartUpCase> {};

// What the start-up reads, what it leaves in the stores and whether the screen gets its keys: the
// stores as it finds them decide the reads, a failed or timed-out read costs only itself, and a
// screen replaced meanwhile gets nothing.
TEST_P(ExportMainModelStartUp, ReadsWhatTheStoresLackAndEndsWithTheKeys) {
    const StartUpCase &row = GetParam();
    nlohmann::ordered_json script = nlohmann::ordered_json::array();
    if (row.trackListHangs) {
        script.push_back({{"command", "GetTrackList"}, {"never_answer", true}});
    }
    test::PtslSim sim = songSession(script);
    test::ExportRig rig(sim.address());
    rig.answerEveryScript();
    rig.daws(row.daw, row.currentDaw);
    rig.container.read(routeOutputProvider)->setRouteOutputsExport(row.outputsBefore);
    if (row.logicReadFails) {
        rig.context.sessions.getLogicProjectPath = []() -> QCoro::Task<> {
            throw Failure(u"Logic Pro did not answer"_s);
            co_return;
        };
    }
    RecordedScreen screen;
    screen.replaced = row.screenReplaced;
    test::LogCapture log;

    auto model = ExportMainModel::create(rig.context, {}, true, row.routes, screen.seam());
    model->startUp();
    if (row.trackListHangs) {
        ASSERT_TRUE(test::spinUntil([&] { return asked(sim, "GetTrackList"); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(model->isReady()) << "the start-up waits for the track list";
    }
    const auto frames = model->frames();
    // Past the PTSL time limit on the clock, as often as the read asks again.
    ASSERT_TRUE(test::spinUntil([&] {
        if (row.trackListHangs) {
            rig.clock.advance(30s);
        }
        return allEnded(frames);
    }));

    EXPECT_EQ(exportOutputNames(rig.container), row.outputsAfter);
    EXPECT_EQ(rig.model()->sessionTracks.size(), row.sessionTracks);
    EXPECT_FALSE(rig.container.read(utilityStatesProvider)->gettingExportTracks);
    QStringList notices;
    for (int i = 0; i < row.loadingNotices; ++i) {
        notices << u"loading: Reading your DAW settings..hold on."_s << u"removed"_s;
    }
    EXPECT_EQ(screen.view->history, notices);
    EXPECT_EQ(model->isReady(), row.ready);
    EXPECT_EQ(rig.hotkeys.events, row.ready ? kThreeKeys : QStringList{});
    EXPECT_EQ(screen.startedUp, row.ready ? 1 : 0);
    EXPECT_EQ(screen.addPrints, row.ready ? 1 : 0);
    if (row.logicReadFails) {
        EXPECT_TRUE(log.contains(u"Logic Pro did not answer"_s));
    }
    if (row.trackListHangs) {
        EXPECT_TRUE(log.contains(u"Reading the Pro Tools tracks for export failed"_s));
    }
}

RouteOutput output(const QString &name) { return RouteOutput{name, u"out"_s}; }

INSTANTIATE_TEST_SUITE_P(
    Table, ExportMainModelStartUp,
    ::testing::Values(
        StartUpCase{.what = "recalled outputs",
                    .daw = RunningDaw::proTools,
                    .currentDaw = Daw::protools,
                    .routes = std::vector{output(u"Out 1-2"_s), output(u"Bus 3"_s)},
                    .outputsAfter = {u"Out 1-2"_s, u"Bus 3"_s}},
        StartUpCase{.what = "outputs read already",
                    .daw = RunningDaw::proTools,
                    .currentDaw = Daw::protools,
                    .routes = std::vector{output(u"Bus 3"_s)},
                    .outputsBefore = {output(u"Out 1-2"_s)},
                    .outputsAfter = {u"Out 1-2"_s}},
        StartUpCase{.what = "no DAW", .daw = RunningDaw::none, .currentDaw = Daw::protools},
        StartUpCase{.what = "Pro Tools session",
                    .daw = RunningDaw::proTools,
                    .currentDaw = Daw::protools,
                    .sessionTracks = 2,
                    .loadingNotices = 1},
        StartUpCase{.what = "Pro Tools track list times out",
                    .daw = RunningDaw::proTools,
                    .currentDaw = Daw::protools,
                    .trackListHangs = true,
                    .loadingNotices = 1},
        StartUpCase{.what = "Logic Pro project read fails",
                    .daw = RunningDaw::logic,
                    .currentDaw = Daw::logicpro,
                    .logicReadFails = true,
                    .loadingNotices = 2},
        StartUpCase{.what = "screen replaced during the reads",
                    .daw = RunningDaw::logic,
                    .currentDaw = Daw::logicpro,
                    .screenReplaced = true,
                    .loadingNotices = 2,
                    .ready = false}),
    [](const ::testing::TestParamInfo<StartUpCase> &info) {
        std::string name = info.param.what;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

// The model goes while the Logic project read still waits: the read finishes and fills the stores,
// but nothing of the model runs on: no keys, no word to the screen, no work left behind.
TEST(ExportMainModel, GoingDuringTheStartUpLeavesTheReadsToFinishAndRegistersNothing) {
    test::ExportRig rig;
    rig.answerEveryScript();
    rig.daws(RunningDaw::logic, Daw::logicpro);
    bool held = false;
    bool read = false;
    rig.context.sessions.getLogicProjectPath = [&rig, &held, &read]() -> QCoro::Task<> {
        held = true;
        co_await rig.clock.delay(1s);
        read = true;
    };
    RecordedScreen screen;
    auto model = ExportMainModel::create(rig.context, {}, true, std::nullopt, screen.seam());
    model->startUp();
    ASSERT_TRUE(test::spinUntil([&] { return held; }));
    const auto frames = model->frames();

    model.reset();
    rig.clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return allEnded(frames); }));

    EXPECT_TRUE(read);
    EXPECT_TRUE(screen.view->notices().empty()) << "the loading notice came down with the read";
    EXPECT_TRUE(rig.hotkeys.events.isEmpty());
    EXPECT_EQ(screen.startedUp, 0);
    EXPECT_EQ(screen.addPrints, 0);
}

// Each key asks the screen for the current DAW's shortcut print; once the screen is replaced a key
// asks nothing, and once the model went its keys are gone.
TEST(ExportMainModel, TheKeysAskTheScreenForTheCurrentDawsShortcutPrint) {
    test::ExportRig rig;
    rig.daws(RunningDaw::both, Daw::logicpro);
    rig.container.read(routeOutputProvider)->setRouteOutputsExport({output(u"Out 1-2"_s)});
    RecordedScreen screen;
    auto model = ExportMainModel::create(rig.context, {}, false, std::nullopt, screen.seam());
    model->startUp();
    ASSERT_TRUE(test::spinUntil([&] { return model->isReady(); }));
    EXPECT_EQ(screen.addPrints, 0) << "the add-print dialog only when asked for";

    const auto cmdAlt = HotkeyModifier::meta | HotkeyModifier::alt;
    const auto ctrlAlt = HotkeyModifier::control | HotkeyModifier::alt;
    rig.hotkeys.press(Qt::Key_C, ctrlAlt);
    rig.daws(RunningDaw::both, Daw::protools);
    rig.hotkeys.press(Qt::Key_C, cmdAlt);
    rig.hotkeys.press(Qt::Key_V, cmdAlt);
    ASSERT_TRUE(test::spinUntil([&] { return screen.shortcuts.size() == 3; }));
    const auto is = [](const ShortcutPrintRequest &request, bool proTools, bool individualFiles, bool solo) {
        return request.proTools == proTools && request.individualFiles == individualFiles &&
               request.isSetSoloExport == solo;
    };
    EXPECT_TRUE(is(screen.shortcuts[0], false, false, false));
    EXPECT_TRUE(is(screen.shortcuts[1], true, false, true));
    EXPECT_TRUE(is(screen.shortcuts[2], true, true, true));

    screen.replaced = true;
    rig.hotkeys.press(Qt::Key_C, cmdAlt);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.shortcuts.size(), 3u);

    model.reset();
    EXPECT_TRUE(rig.hotkeys.live.empty());
}

} // namespace
} // namespace kavrin::export_main_model_test
