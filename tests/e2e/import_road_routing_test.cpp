#include "app/session_services_wiring.h"
#include "base/async/process_runner.h"
#include "engines/services/system_info.h"
#include "fake_tools.h"
#include "features/import/home.h"
#include "features/kit/multi_import.h"
#include "features/routing/internal/routing_instrument_list.h"
#include "features/routing/routing_page.h"
#include "features/import/internal/import_failed_dialog.h"
#include "features/session/internal/session_setup.h"
#include "queue_road.h"
#include "local_server_child.h"
#include "ptsl_sim.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "services_sim.h"
#include "short_waits_clock.h"
#include "standin_processes.h"
#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"
#include "widget_harness.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr const char *kSessionPath = "/Sessions/Song/Song.ptx";

// Pro Tools' I/O Setup as fake-osascript answers the import read: one output ("Out 1-2", fed to
// the hardware's Analog 1-2) and three buses.
const char *const kBusPage = "Checked.\nActive. Out 1-2\nStereo\nAnalog 1-2\n"
                             "Checked.\nActive. Bus 1\nStereo\n"
                             "Checked.\nActive. Bus 3 (Stereo)\nStereo\n"
                             "Checked.\nActive. Bus 4\nStereo\n";

// The routing check reads back where each group went: every track of the selection on `route`.
Json routingCheck(const std::string &selection, const std::string &route, int tracks) {
    std::string answer;
    for (int i = 0; i < tracks; ++i) {
        answer += "\x1f" + route;
    }
    return {{"tool", "osascript"},
            {"regex", "-- kavrin: routing check[\\s\\S]*\\{" + selection + "\\}"},
            {"stderr", answer + "\n"}};
}

// The queue road's Import screen with "Song" open, fake-osascript answering the routing's scripts,
// and the app's output read.
struct RoutingRoad : e2e::QueueRoad {
    RoutingRoad()
        : QueueRoad(test::simSessions(kSessionPath, Json::array(), {}),
                    Json::array({
                        {{"tool", "osascript"}, {"contains", "-- kavrin:ioSetupBuses"}, {"stderr", kBusPage}},
                        routingCheck("\"Kick\"", "Bus 3 (Stereo)", 1),
                        routingCheck("\"Snare\", \"Pad\"", "Bus 4", 2),
                        routingCheck("\"Bass\"", "Out 1-2", 1),
                    }),
                    [](AppContext &app) {
                        app.getOutputs = [&app](QWidget *view) { return readDawOutputs(app, view); };
                    }) {}

    // Classified stems on the list, as a drop and classification would leave them.
    void listStems(const std::vector<std::pair<QString, QString>> &stems) {
        const auto store = screen.providers->read(instrumentNotifierProvider);
        std::vector<InstrumentFile> files;
        for (const auto &[name, type] : stems) {
            const QString path = folder.filePath(name + u".wav"_s);
            QFile(path).open(QIODevice::WriteOnly);
            auto track = Instrument::create({.color = 0xFF3F51B5,
                                             .file = ExtendedFile::fromPath(path),
                                             .info = Json{{"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24},
                                                          {"is_silence", "False"}},
                                             .name = name,
                                             .oldName = name + u".wav"_s,
                                             .type = type});
            track->instrumentType = type.toLower();
            track->nameText = name;
            track->processed = true;
            track->samples = {0.2, 0.8, 0.4};
            store->addInstrument(track);
            files.push_back(track->file);
        }
        screen.providers->read(fileProvider)->addFiles(files);
        // Nothing is converting: the list is as a finished drop leaves it.
        screen.providers->read(importStateFlowProvider)->setConvertingToMono(false);
    }
};

// Stems of three classes whose routes name "Bus 3", "Out 1-2" and a bus the session lacks. With
// routing on, "Set routing outputs" reads the I/O Setup, the page gives each track its class's
// destination, the user sends two selected rows to "Bus 4", and "Import" brings the tracks into
// Pro Tools and routes each group to its destination.
TEST(ImportRoad, RoutedStemsReachTheDestinationsTheirClassesAndTheUserChose) {
    RoutingRoad road;
    auto *home = qobject_cast<Home *>(road.top());
    ASSERT_NE(home, nullptr);
    test::runTask(setSession(home, sessionNeeds(*road.screen.context), false), 60s);
    ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));
    const auto utility = road.screen.providers->read(utilityStatesProvider);
    ASSERT_TRUE(test::spinUntil([&] { return utility->daw == RunningDaw::proTools; }));

    const auto classes = road.screen.providers->read(instrumentProvider);
    classes->setInstrumentClasses({
        InstrumentClass({.id = u"drums"_s, .types = {{u"kick"_s, u"Kick"_s}, {u"snare"_s, u"Snare"_s}},
                         .name = u"Drums"_s, .routeOutput = u"Bus 3"_s}),
        InstrumentClass({.id = u"bass"_s, .name = u"Bass"_s, .routeOutput = u"Out 1-2"_s}),
        InstrumentClass({.id = u"keys"_s, .name = u"Keys"_s, .routeOutput = u"Bus 9"_s}),
    });
    road.listStems({{u"Kick"_s, u"Drums"_s}, {u"Snare"_s, u"Drums"_s}, {u"Bass"_s, u"Bass"_s}, {u"Pad"_s, u"Keys"_s}});
    const auto store = road.screen.providers->read(instrumentNotifierProvider);
    store->tracks[0]->instrumentType = u"kick"_s;
    store->tracks[1]->instrumentType = u"snare"_s;
    const auto routes = road.screen.providers->read(routeOutputProvider);
    routes->setRoutingActive(true);

    e2e::press(road.top(), u"Set routing outputs"_s);
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<RoutingPage *>(road.top()) != nullptr; }, 60s));
    auto *page = qobject_cast<RoutingPage *>(road.top());
    QStringList read;
    for (const RouteOutput &output : routes->routeOutputs) {
        read << output.type.value_or(u"?"_s) + u" "_s + output.getDisplayName();
    }
    EXPECT_EQ(read, (QStringList{u"out Out 1-2"_s, u"bus Bus 1"_s, u"bus Bus 3 (Stereo)"_s, u"bus Bus 4"_s}));

    // The page's assignment: "Bus 3" by number, "Out 1-2" by name, the missing bus the first output.
    const auto destinations = [&] {
        QStringList names;
        for (const auto &track : store->tracks) {
            names << (track->outputRoute ? track->outputRoute->getDisplayName() : u"-"_s);
        }
        return names;
    };
    ASSERT_TRUE(test::spinUntil([&] { return !page->assigning(); }));
    EXPECT_EQ(destinations(), (QStringList{u"Bus 3 (Stereo)"_s, u"Bus 3 (Stereo)"_s, u"Out 1-2"_s, u"Out 1-2"_s}));

    // Snare and Pad selected, "Bus 4" picked on Snare's row by typing into its menu.
    QCoreApplication::processEvents();
    const QList<RoutingRow *> rows = page->list()->rows();
    ASSERT_EQ(rows.size(), 4);
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(6, rows[1]->height() / 2));
    QTest::mouseClick(rows[3], Qt::LeftButton, Qt::ControlModifier, QPoint(6, rows[3]->height() / 2));
    QTest::mouseClick(rows[1]->picker(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([] {
        QWidget *menu = QApplication::activePopupWidget();
        return menu != nullptr && QApplication::focusWidget() != nullptr && menu->isAncestorOf(QApplication::focusWidget());
    }));
    QTest::keyClicks(QApplication::focusWidget(), u"bus 4"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(destinations(), (QStringList{u"Bus 3 (Stereo)"_s, u"Bus 4"_s, u"Out 1-2"_s, u"Bus 4"_s}));

    e2e::press(page, u"Import"_s);
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<MultiImport *>(road.top()) != nullptr; }));
    const auto state = qobject_cast<MultiImport *>(road.top())->state();
    bool failed = false;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (auto *dialog = qobject_cast<ImportFailedDialog *>(widget); dialog && dialog->isVisible()) {
                    failed = true;
                    if (ZeltaTextButton *ok = e2e::pressable(dialog, u"OK"_s)) {
                        QTest::mouseClick(ok, Qt::LeftButton);
                    }
                }
            }
            return !state->runLive();
        },
        120s));
    EXPECT_FALSE(failed);

    // Each group was selected in Pro Tools and its destination typed into the output menu. Routing
    // is the first step after the import that selects tracks by name (strip silence comes later).
    QList<Json> selections;
    for (const Json &request : road.sim.requests()) {
        if (request["command"] == "SelectTracksByName") {
            const Json names = Json::parse(request["body"].get<std::string>())["track_names"];
            if (!names.empty() || !selections.isEmpty()) {
                selections << names;
            }
        }
    }
    QStringList typed;
    for (const auto &action : road.localServer.recordedInput()) {
        if (action.value("action", "") == "type") {
            typed << QString::fromStdString(action["text"].get<std::string>());
        }
    }
    ASSERT_EQ(typed.size(), 3) << typed.join(u", "_s).toStdString();
    ASSERT_GE(selections.size(), typed.size());
    std::map<QString, Json> routed;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        routed[typed[i]] = selections[i];
    }
    EXPECT_EQ(routed, (std::map<QString, Json>{{u"Bus 3 (Stereo)"_s, Json::array({"Kick"})},
                                              {u"Bus 4"_s, Json::array({"Snare", "Pad"})},
                                              {u"Out 1-2"_s, Json::array({"Bass"})}}));
    // Every routing script was answered by a rule of this road, never the stand-in's default.
    int checks = 0;
    for (const auto &call : road.tools.calls()) {
        if (call.tool == u"osascript"_s && test::scriptNameOf(call.args) == u"routing check"_s) {
            ++checks;
        }
    }
    EXPECT_EQ(checks, 3);
}

} // namespace
} // namespace kavrin
