#include "core/daw/protools/pro_tools_import_engine.h"
#include "core/daw/protools/pro_tools_routing_driver.h"
#include "core/models/import/instrument.h"
#include "core/repositories/ptsl_repository.h"
#include "fake_tools.h"
#include "local_server_child.h"
#include "platform/desktop_notifications.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "short_waits_clock.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/utility_states.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The folder script's answer: the folder "Drums" is fed by "Bus 1", "Low" by "Bus 2".
QString folderInputs() {
    return u"\x1f" u"Drums - Routing Folder Track \x1f" u"Low - Routing Folder Track \n@@@Zelta@@@\n"
           u"\x1f" u"Bus 1\x1f" u"Bus 2\n"_s;
}

Json healthyRules() {
    std::ifstream in(KAVRIN_STANDINS_DIR "/fake_osascript/pro-tools.json");
    return Json::parse(in);
}

// Imports four classified files and a silent one into a session that holds the user's own
// "Kick" and "Vox", placed in routing folders, then routes them by the Edit window's scripts
// (fake-osascript on PATH) and the real local server's injected input.
TEST(ImportRoad, ImportedTracksLandInTheirFoldersUnderPtNamesAndAreRoutedByRoute) {
    test::PtslSim sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                           {"tracks", Json::array({test::simTrack("Drums", "TT_RoutingFolder"),
                                                   test::simTrack("Kick", "TT_Audio", false, "Drums"),
                                                   test::simTrack("Low", "TT_RoutingFolder"),
                                                   test::simTrack("Vox")})}});
    test::LocalServerChild localServer{test::LocalServerChild::Recording::inputOnly};
    test::FakeTools tools;
    Json rules = healthyRules();
    const Json roadRules = Json::array({
        {{"tool", "osascript"}, {"contains", "-- kavrin: folder inputs"}, {"stderr", folderInputs().toStdString()}},
        {{"tool", "osascript"},
         {"regex", "-- kavrin: routing check[\\s\\S]*\\{\"Kick 1\", \"Snare\"\\}"},
         {"stderr", "\x1f" "Bus 1\x1f" "Bus 1\n"}},
        {{"tool", "osascript"},
         {"regex", "-- kavrin: routing check[\\s\\S]*\\{\"Bass[^\"]*\"\\}"},
         {"stderr", "\x1f" "Bus 2\n"}},
    });
    rules["rules"].insert(rules["rules"].begin(), roadRules.begin(), roadRules.end());
    tools.setRules(rules);
    QtProcessRunner processes(tools.processEnvironment());
    test::ShortWaitsClock clock(3s);
    test::FakeClock ptslLimits(test::FakeClock::Mode::manual);
    UnavailableDesktopNotifications notifications;

    ProviderContainer providers(std::make_shared<MemoryPreferences>());
    const auto classes = providers.read(instrumentProvider);
    const auto store = providers.read(instrumentNotifierProvider);
    const auto routes = providers.read(routeOutputProvider);
    classes->setInstrumentClasses(
        {InstrumentClass({.id = u"drums"_s,
                          .types = {{u"kick"_s, u"Kick In"_s}, {u"snare"_s, u"Snare Top"_s}},
                          .name = u"Drums"_s}),
         InstrumentClass({.id = u"bass"_s, .types = {{u"bassdi"_s, u"Bass DI"_s}}, .name = u"Bass"_s})});
    routes->setRoutingActive(true);
    routes->setMoveTracksToFolder(true);
    routes->addAllRouteOutputs({{u"Bus 1"_s, u"bus"_s}, {u"Bus 2"_s, u"bus"_s}});

    QTemporaryDir files;
    const struct {
        QString file;
        QString type;
        std::optional<QString> typeId;
        std::optional<QString> route;
        bool silent;
    } dropped[] = {
        {u"Kick.wav"_s, u"Drums"_s, u"kick"_s, u"Bus 1"_s, false},
        {u"Snare.wav"_s, u"Drums"_s, u"snare"_s, u" Active. Bus 1"_s, false},
        {u"Bass.wav"_s, u"Bass"_s, u"bassdi"_s, u"Bus 2"_s, false},
        // Never imported: routing it would route the user's own "Vox".
        {u"Vox.wav"_s, u"Bass"_s, u"bassdi"_s, u"Bus 2"_s, true},
        {u"Pad.wav"_s, u"others"_s, std::nullopt, std::nullopt, false},
    };
    for (const auto &d : dropped) {
        const QString path = files.filePath(d.file);
        QFile(path).open(QIODevice::WriteOnly);
        const QString base = QFileInfo(d.file).completeBaseName();
        auto track = Instrument::create(
            {.file = ExtendedFile::fromPath(path), .name = base, .oldName = d.file, .type = d.type});
        track->instrumentType = d.typeId;
        if (d.route) {
            track->outputRoute = RouteOutput{*d.route, u"bus"_s};
        }
        track->nameText = base;
        track->info["is_silence"] = d.silent ? "True" : "False";
        store->addInstrument(track);
    }

    const auto repository =
        PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslLimits),
                               PtslImportServices{clock, processes, localServer.baseUrl()});
    const std::vector<ImportFailure> failures =
        test::runTask(createCommandBatch(providers, repository, RoutingFolders::create(processes, notifications)),
                      60s);
    EXPECT_TRUE(failures.empty());

    const std::size_t requestsBeforeRouting = sim.requests().size();
    test::runTask(setRoutesNew(*providers.read(utilityStatesProvider), store, routes,
                               {processes,
                                proToolsRoutingMaker({processes, clock, sim.address(), localServer.baseUrl()}),
                                importStopQuery(providers)}),
                  60s);

    // The session: Pro Tools' names, each route's tracks in the folder its route feeds.
    QStringList session;
    const Json state = sim.state();
    for (const Json &track : state["tracks"]) {
        const std::string parent = track.value("parent_folder_name", "");
        session << QString::fromStdString(track["name"].get<std::string>() + (parent.empty() ? "" : " in " + parent));
    }
    // A track without a route follows the last one imported.
    EXPECT_EQ(session, (QStringList{u"Drums"_s, u"Kick 1 in Drums"_s, u"Snare in Drums"_s, u"Kick in Drums"_s, u"Low"_s,
                                    u"Bass in Low"_s, u"Pad in Low"_s, u"Vox"_s}));
    QStringList names;
    for (const auto &track : store->tracks) {
        names << track->name;
    }
    EXPECT_EQ(names, (QStringList{u"Kick 1"_s, u"Snare"_s, u"Bass"_s, u"Vox"_s, u"Pad"_s}));

    // Routing selected exactly each route's imported tracks.
    QList<Json> selections;
    const auto requests = sim.requests();
    for (std::size_t i = requestsBeforeRouting; i < requests.size(); ++i) {
        if (requests[i]["command"] == "SelectTracksByName") {
            selections << Json::parse(requests[i]["body"].get<std::string>())["track_names"];
        }
    }
    EXPECT_EQ(selections, (QList<Json>{Json::array({"Kick 1", "Snare"}), Json::array({"Bass"})}));

    // What the local server injected: the first track to no output, then each route once.
    const QString click = uR"({"action":"click","x":812,"y":344,"modifiers":[%1]})"_s;
    const QString upTen = uR"({"action":"key","key":"up","count":10})"_s;
    const QString key = uR"({"action":"key","key":"%1","count":1})"_s;
    const QString type = uR"({"action":"type","text":"%1","delay":0.03,"exact":true})"_s;
    const QString shiftAlt = uR"("shift","alt")"_s;
    std::vector<nlohmann::json> expected;
    for (const QString &action :
         {click.arg(QString()), upTen, key.arg(u"enter"_s), click.arg(shiftAlt), upTen, key.arg(u"down"_s),
          key.arg(u"enter"_s), type.arg(u"Bus 1"_s), click.arg(shiftAlt), upTen, key.arg(u"down"_s),
          key.arg(u"enter"_s), type.arg(u"Bus 2"_s)}) {
        expected.push_back(nlohmann::json::parse(action.toStdString()));
    }
    EXPECT_EQ(localServer.recordedInput(), expected);

    // Every script named itself, and the dialog was dismissed before and after.
    QStringList routingScripts;
    for (const auto &call : tools.calls()) {
        const QString first = call.args.value(1).section(u'\n', 0, 0);
        EXPECT_TRUE(first.startsWith(u"-- kavrin: "_s)) << first.toStdString();
        if (first == u"-- kavrin: cancel scroll to track"_s || first == u"-- kavrin: route selection"_s) {
            routingScripts << first.mid(11);
        }
    }
    EXPECT_EQ(routingScripts, (QStringList{u"cancel scroll to track"_s, u"route selection"_s, u"route selection"_s,
                                           u"cancel scroll to track"_s}));
}

} // namespace
} // namespace kavrin
