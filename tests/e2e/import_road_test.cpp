#include "../features/import/real_converter.h"
#include "../features/import/wav_files.h"
#include "app/app_screens.h"
#include "app/session_services_wiring.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/protools/pro_tools_import_engine.h"
#include "engines/daw/protools/pro_tools_routing_driver.h"
#include "models/import/instrument.h"
#include "engines/repositories/local_server_api_provider.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "engines/services/system_info.h"
#include "engines/repositories/ptsl_repository.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "import_screen_rig.h"
#include "file_drop.h"
#include "features/import/internal/import_failed_dialog.h"
#include "features/session/internal/session_setup.h"
#include "features/import/home.h"
#include "features/kit/home_preferences.h"
#include "features/kit/multi_import.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_forms.h"
#include "local_server_child.h"
#include "platform/desktop_notifications.h"
#include "ptsl_sim.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "standin_processes.h"
#include "state/stop_flag.h"
#include "services_sim.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "short_waits_clock.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "widget_harness.h"
#include "queue_road.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using e2e::healthyRules;
using e2e::QueueRoad;
using e2e::Stem;

// The folder script's answer: the folder "Drums" is fed by "Bus 1", "Low" by "Bus 2".
QString folderInputs() {
    return u"\x1f" u"Drums - Routing Folder Track \x1f" u"Low - Routing Folder Track \n@@@Zelta@@@\n"
           u"\x1f" u"Bus 1\x1f" u"Bus 2\n"_s;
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
    test::StandInProcesses processes(tools.processEnvironment());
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
        track->info = Json{{"is_silence", d.silent ? "True" : "False"}};
        store->addInstrument(track);
    }

    const auto repository =
        PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslLimits),
                               PtslImportServices{clock, processes, localServer.address()});
    const std::vector<ImportFailure> failures =
        e2e::importWorkspace(providers, repository, RoutingFolders::create(processes, notifications));
    EXPECT_TRUE(failures.empty());

    const std::size_t requestsBeforeRouting = sim.requests().size();
    const StopFromFlag stop(providers.read(importStopRequestedProvider));
    test::runTask(setRoutesNew(*providers.read(utilityStatesProvider), store, routes,
                               {processes,
                                proToolsRoutingMaker({processes, clock, sim.address(), localServer.address()}),
                                stop.token()}),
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

// Pro Tools on the stand-ins: session A open with the user's "Click", B ready to open. What the
// app runs goes to fake-osascript and its kin on PATH, every wait of up to 3 s passes at once and
// is noted.
struct StandInProTools {
    static constexpr const char *pathA = "/Sessions/Song A/Song A.ptx";
    static constexpr const char *pathB = "/Sessions/Song B/Song B.ptx";

    explicit StandInProTools(const std::string &version, const Json &windowRules = Json::array())
        : sim(test::simSessions(pathA, Json::array({test::simTrack("Click")}), {{pathB, Json::array()}})),
          processes(tools.processEnvironment()),
          clock(3s, [this](std::chrono::milliseconds wait) { waits.push_back(wait); }) {
        Json rules = healthyRules();
        Json first = test::proToolsRunningRules(version);
        first.insert(first.end(), windowRules.begin(), windowRules.end());
        rules["rules"].insert(rules["rules"].begin(), first.begin(), first.end());
        tools.setRules(rules);
        test::installFakeProTools(folder.filePath(u"Applications"_s));
        providers.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                        .clock = clock,
                                                        .processes = processes,
                                                        .ptslAddress = sim.address(),
                                                        .applications = folder.filePath(u"Applications"_s),
                                                        .executablePath = test::appPathBesideConverter()}));
        context.clock = &clock;
        context.sessions = appSessionServices(context);
    }

    // The commands Pro Tools received, the connections' registrations left out.
    std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const Json &request : sim.requests()) {
            if (request["command"] != "RegisterConnection") {
                names.push_back(request["command"]);
            }
        }
        return names;
    }

    // The scripts run, by the name each opens with.
    QStringList scripts() const {
        QStringList names;
        for (const auto &call : tools.calls()) {
            if (call.tool == u"osascript"_s) {
                names << test::scriptNameOf(call.args);
            }
        }
        return names;
    }

    test::PtslSim sim;
    test::FakeTools tools;
    QTemporaryDir folder;
    test::StandInProcesses processes;
    std::vector<std::chrono::milliseconds> waits;
    test::ShortWaitsClock clock;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};
};

// A queued session opened through the app's services: a Pro Tools of 2025 opens it over PTSL
// alone; an older one saves and closes the open session first, then waits for the Edit window,
// dismissing the dialog the opening brings up. Either way A keeps what it held, and the app then
// reads B as the session Pro Tools shows.
TEST(ImportRoad, AQueuedSessionOpensInProToolsAndTheOneBeforeKeepsItsTracks) {
    const Json dialogFirst = Json::array({
        {{"tool", "osascript"}, {"contains", "-- kavrin: opened windows Pro Tools"}, {"times", 1},
         {"stderr", "Session Notes\n"}},
        {{"tool", "osascript"}, {"contains", "-- kavrin: opened windows Pro Tools"},
         {"stderr", "Edit: Song B\x1f" "Mix: Song B\n"}},
        {{"tool", "osascript"}, {"contains", "-- kavrin: pro tools edit window"}, {"times", 1}, {"stderr", "false\n"}},
        {{"tool", "osascript"}, {"contains", "-- kavrin: pro tools edit window"}, {"stderr", "true\n"}},
        {{"tool", "osascript"}, {"contains", "-- kavrin: dismiss blocking window"}},
    });
    const struct {
        const char *version;
        std::vector<std::string> commands;
        QStringList scripts;
        std::vector<std::chrono::milliseconds> waits;
    } cases[] = {
        {"2025.6.0", {"OpenSession", "GetSessionName", "GetSessionPath", "GetSessionSampleRate", "GetSessionBitDepth"},
         {}, {}},
        {"2024.10.2",
         {"CloseSession", "OpenSession", "GetSessionName", "GetSessionPath", "GetSessionSampleRate",
          "GetSessionBitDepth"},
         {u"pro tools edit window"_s, u"opened windows Pro Tools"_s, u"dismiss blocking window"_s,
          u"pro tools edit window"_s, u"opened windows Pro Tools"_s},
         {2000ms, 3000ms, 500ms, 1000ms}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        StandInProTools proTools(c.version, dialogFirst);
        test::runTask(requireService(proTools.context.sessions.openSession, "openSession")(
                          QString::fromLatin1(StandInProTools::pathB), Daw::protools),
                      60s);
        EXPECT_EQ(test::runTask(requireService(proTools.context.sessions.shownSession, "shownSession")(Daw::protools), 60s),
                  QString::fromLatin1(StandInProTools::pathB));

        EXPECT_EQ(proTools.commands(), c.commands);
        EXPECT_EQ(proTools.scripts(), c.scripts);
        EXPECT_EQ(proTools.waits, c.waits);
        const Json sessions = proTools.sim.state()["sessions"];
        EXPECT_EQ(sessions[StandInProTools::pathA]["open"], false);
        EXPECT_EQ(sessions[StandInProTools::pathA]["tracks"][0]["name"], "Click");
        EXPECT_EQ(sessions[StandInProTools::pathB]["open"], true);
    }
}

// The first set goes to A, the second to B.
const std::vector<Stem> setA{{u"Kick.wav"_s, std::nullopt}, {u"Lead Vox.wav"_s, true}, {u"Bass DI.wav"_s, std::nullopt}};
const std::vector<Stem> setB{{u"Snare.wav"_s, std::nullopt}, {u"Pad.wav"_s, false}};

// How a queue run is to end.
enum class QueueEnd { completed, oneImportRefused, stoppedInTheFirstClass };

// Two sessions queued from the Import screen: A by "Add to queue", B (opened by hand and read
// as the app reads it) by "Import", which opens the multi-session import page. The page opens
// each session in turn and its driver imports the session's own set; the run ends as `end` says.
void walkTheQueue(QueueEnd end) {
    Json script = Json::array();
    if (end == QueueEnd::oneImportRefused) {
        // Both files of B refused alike: one block names both.
        script.push_back({{"command", "Import"}, {"body_contains", "Set B/"}, {"times", 2},
                          {"error_json", {{"errors", Json::array({{{"command_error_type", "PT_UnknownError"},
                                                                   {"command_error_message", "Disk is full"},
                                                                   {"is_warning", false}}})}}}});
    }
    QueueRoad road(script);
    road.readSession();
    road.dropStems(u"Set A"_s, setA);
    const QStringList namesA = road.namesInClassOrder();
    const QStringList cellsA = road.classCells();
    // One class per track, each with a palette cell of its own.
    ASSERT_EQ(cellsA.size(), namesA.size());
    ASSERT_TRUE(std::all_of(cellsA.begin(), cellsA.end(), [](const QString &cell) { return cell.contains(u'_'); }));
    QString monoFile;
    for (const auto &track : road.screen.providers->read(instrumentNotifierProvider)->tracks) {
        if (track->hasF2m) {
            monoFile = fileDisplayPath(track->file);
        }
    }
    ASSERT_TRUE(monoFile.startsWith(road.monoOut.path())) << monoFile.toStdString();

    e2e::press(road.top(), u"Add to queue"_s);
    const auto queue = road.screen.providers->read(importSessionStateProvider);
    ASSERT_TRUE(test::spinUntil([&] { return queue->sessions.size() == 1 && qobject_cast<Home *>(road.top()); }));
    EXPECT_EQ(queue->sessions[0].sessionPath, QString::fromLatin1(QueueRoad::pathA));

    road.openInProTools(QueueRoad::pathB);
    road.readSession();
    EXPECT_EQ(road.screen.providers->read(sessionInfoProvider)->sessionName, u"Song B"_s);
    road.dropStems(u"Set B"_s, setB);
    const QStringList namesB = road.namesInClassOrder();
    const QStringList cellsB = road.classCells();

    e2e::press(road.top(), u"Import"_s);
    ASSERT_TRUE(test::spinUntil([&] { return road.page() != nullptr; }));
    MultiImport *page = road.page();
    const auto state = page->state();

    std::optional<ChangeNotifier::ListenerId> stopper;
    const auto store = road.screen.providers->read(instrumentNotifierProvider);
    if (end == QueueEnd::stoppedInTheFirstClass) {
        // Stopped at the first change to the list once A's first class is on its way in: the
        // engine renames that class's tracks before it starts the next.
        stopper = store->addListener([&] {
            if (stopper && !road.requestsOf("Import").empty()) {
                store->removeListener(*std::exchange(stopper, std::nullopt));
                ZeltaTextButton *stop = e2e::pressable(page, u"Stop import"_s);
                ASSERT_NE(stop, nullptr);
                QTest::mouseClick(stop, Qt::LeftButton);
            }
        });
    }
    std::optional<QString> failureText;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (auto *dialog = qobject_cast<ImportFailedDialog *>(widget); dialog && dialog->isVisible()) {
                    if (ZeltaTextButton *ok = e2e::pressable(dialog, u"OK"_s)) {
                        failureText = dialog->text();
                        QTest::mouseClick(ok, Qt::LeftButton);
                    }
                }
            }
            return !state->runLive();
        },
        120s));

    switch (end) {
    case QueueEnd::completed:
    case QueueEnd::oneImportRefused: {
        // Each session holds its own set, under the list's names, class by class.
        EXPECT_EQ(road.tracksOf(QueueRoad::pathA), QStringList{u"Click"_s} + namesA);
        const bool refused = end == QueueEnd::oneImportRefused;
        EXPECT_EQ(road.tracksOf(QueueRoad::pathB), refused ? QStringList() : namesB);
        EXPECT_EQ(road.clickedCells(), cellsA + (refused ? QStringList() : cellsB));
        for (const char *path : {QueueRoad::pathA, QueueRoad::pathB}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(road.markerTrail(path), (std::vector<std::string>{"CreateMemoryLocation", "SelectMemoryLocation",
                                                                      "ClearMemoryLocation"}));
            EXPECT_TRUE(road.sim.state()["sessions"][path]["memory_locations"].empty());
        }
        using Outcome = ZeltaSessionImport::Outcome;
        ASSERT_EQ(queue->sessions.size(), 2u);
        EXPECT_EQ(queue->sessions[0].outcome, Outcome::done);
        // A session whose import Pro Tools refused is never done: its card says so, and why.
        EXPECT_EQ(queue->sessions[1].outcome, refused ? Outcome::failed : Outcome::done);
        // The page is rebuilt on the turn after the run ends.
        EXPECT_TRUE(test::spinUntil([&] {
            const QStringList texts = QueueRoad::shownTexts(page);
            return texts.count(u"Completed"_s) == (refused ? 1 : 2) && texts.count(u"Failed"_s) == (refused ? 1 : 0) &&
                   texts.contains(u"Start new"_s);
        })) << QueueRoad::shownTexts(page).join(u" | "_s).toStdString();
        if (end == QueueEnd::oneImportRefused) {
            const QString reason = u"Pro Tools could not complete the import: Disk is full. Close any "
                                   u"open Pro Tools dialog/window, then try again."_s;
            ASSERT_TRUE(failureText.has_value());
            EXPECT_EQ(*failureText, u"snare, synth:\n"_s + reason);
            EXPECT_EQ(queue->sessions[1].failure, reason);
            EXPECT_TRUE(QueueRoad::shownTexts(page).contains(reason));
            EXPECT_FALSE(QueueRoad::shownTexts(page).contains(u"Import completed"_s));
        } else {
            EXPECT_FALSE(failureText.has_value());
        }
        break;
    }
    case QueueEnd::stoppedInTheFirstClass: {
        // A's first class only; B never opened.
        const QStringList tracksA = road.tracksOf(QueueRoad::pathA);
        EXPECT_EQ(tracksA, QStringList{u"Click"_s} + namesA.mid(0, 1));
        EXPECT_TRUE(road.tracksOf(QueueRoad::pathB).isEmpty());
        EXPECT_EQ(road.requestsOf("Import").size(), 1u);
        // B was opened by hand; the run opened A and nothing after it.
        std::vector<std::string> opened;
        for (const Json &request : road.requestsOf("OpenSession")) {
            opened.push_back(Json::parse(request["body"].get<std::string>())["session_path"]);
        }
        EXPECT_EQ(opened, (std::vector<std::string>{QueueRoad::pathB, QueueRoad::pathA}));
        EXPECT_EQ(road.markerTrail(QueueRoad::pathA),
                  (std::vector<std::string>{"CreateMemoryLocation", "SelectMemoryLocation", "ClearMemoryLocation"}));
        EXPECT_TRUE(road.markerTrail(QueueRoad::pathB).empty());
        for (const ZeltaSessionImport &session : queue->sessions) {
            EXPECT_EQ(session.outcome, ZeltaSessionImport::Outcome::pending);
        }
        EXPECT_TRUE(test::spinUntil([&] {
            const QStringList texts = QueueRoad::shownTexts(page);
            return texts.count(u"Active"_s) == 1 && texts.contains(u"Resume import"_s);
        })) << QueueRoad::shownTexts(page).join(u" | "_s).toStdString();
        break;
    }
    }

    // Every Import names its files by path; the fake stereo went in as kv's mono file.
    bool monoImported = false;
    for (const Json &request : road.requestsOf("Import")) {
        const std::string body = request["body"];
        EXPECT_EQ(body.find(road.folder.filePath(u"Set A/Lead Vox.wav"_s).toStdString()), std::string::npos);
        monoImported = monoImported || (request["open_session"] == QueueRoad::pathA &&
                                        body.find(monoFile.toStdString()) != std::string::npos);
    }
    // Stopped, the vocals' class never went in.
    EXPECT_EQ(monoImported, end != QueueEnd::stoppedInTheFirstClass);
}

// Each session then holds its set under the list's names, class by class, coloured by its
// class; 999 came and went in each; both cards "Completed", the footer "Start new".
TEST(ImportRoad, TwoQueuedSessionsEachGetTheirOwnSetNamedAndColouredByClass) { walkTheQueue(QueueEnd::completed); }

// One Import refused by Pro Tools: the rest goes in, the failure dialog groups it, and the
// refused session's card shows "Failed" with the reason.
TEST(ImportRoad, ARefusedImportIsReportedAndTheQueueGoesOn) { walkTheQueue(QueueEnd::oneImportRefused); }

// "Stop import" while A's first class goes in: no later class, 999 still cleared, A's card
// "Active", B never opened.
TEST(ImportRoad, StopDuringTheFirstClassLeavesNoMarkerAndOpensNothingMore) {
    walkTheQueue(QueueEnd::stoppedInTheFirstClass);
}

// A folder of stems dropped on the Import screen: every file is classified by the real local
// server, the one whose channels are equal is swapped for kv's mono file, and every row gets its
// waveform from the server's peaks.
TEST(ImportRoad, ADroppedFolderOfStemsBecomesClassifiedTracksWithWaveforms) {
    test::LocalServerChild localServer;
    QTemporaryDir folder;
    QTemporaryDir monoOut;
    test::RecordingConverterRunner kv(monoOut.path());
    e2e::NoDawRunning noDaw;
    e2e::ConverterAndOthers processes(kv, noDaw);
    // Nothing on this road waits unless something fails: time stands still. Neither the analytics
    // nor the manager is reached: the screen's notices wait on this clock first.
    test::FakeClock clock(test::FakeClock::Mode::manual);
    e2e::ImportScreenRig screen(
        {.clock = clock, .screenClock = clock, .processes = processes, .localServer = localServer, .folder = folder.path()});

    const QString stems = folder.filePath(u"Song Stems"_s);
    QDir().mkpath(stems + u"/Drums"_s);
    const int frames = 24000;
    test::writeWav16(stems + u"/Drums/Kick.wav"_s, 1, test::monoFrames(frames, [](int i) {
                         return std::int16_t(i % 12000 < 2400 ? test::tone(i) * 2 : 0);
                     }));
    test::writeWav16(stems + u"/Bass DI.wav"_s, 1, test::monoFrames(frames, test::tone));
    // Both channels equal: stereo in name only.
    test::writeWav16(stems + u"/Lead Vox.wav"_s, 2, test::stereoFrames(frames, test::tone, test::tone));
    test::writeWav16(stems + u"/Pad.wav"_s, 2,
                     test::stereoFrames(frames, test::tone, [](int i) { return test::tone(i + 13); }));

    Home *home = screen.show();
    ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));

    // The folder is dragged in from a file manager and let go over the screen.
    QWidget *zone = home->findChild<QWidget *>(u"dropZone"_s);
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(test::dropFiles(zone, {stems}));

    const auto store = screen.providers->read(instrumentNotifierProvider);
    const auto flow = screen.providers->read(importStateFlowProvider);
    const auto settled = [&] {
        if (store->tracks.size() != 4 || flow->isClassifying || flow->isConvertingToMono) {
            return false;
        }
        return std::all_of(store->tracks.begin(), store->tracks.end(),
                           [](const auto &track) { return track->processed && !track->samples.empty(); });
    };
    ASSERT_TRUE(test::spinUntil(settled, 60s));

    QStringList names;
    for (const auto &track : store->tracks) {
        names << track->name + u" ("_s + track->type + u")"_s;
        EXPECT_NE(track->type.toLower(), u"pending"_s);
    }
    std::sort(names.begin(), names.end());
    // Named from the stem names, capitalised, and put in the template classes.
    EXPECT_EQ(names, (QStringList{u"Bass di (bass)"_s, u"Kick (drums)"_s, u"Lead vox (vocals)"_s, u"Pad (synth)"_s}));

    // Only the stem with equal channels became kv's mono file; its peaks are the stereo file's.
    for (const auto &track : store->tracks) {
        const QString shown = fileDisplayPath(track->file);
        if (track->oldName.startsWith(u"Lead Vox"_s)) {
            EXPECT_TRUE(track->hasF2m);
            EXPECT_EQ(track->getF2m(), u"Fake Stereo"_s);
            EXPECT_EQ(track->originalFilePath, stems + u"/Lead Vox.wav"_s);
            EXPECT_TRUE(shown.startsWith(monoOut.path())) << shown.toStdString();
            EXPECT_EQ(test::wavChannels(shown), 1);
        } else {
            EXPECT_FALSE(track->hasF2m) << track->oldName.toStdString();
            EXPECT_TRUE(shown.startsWith(stems)) << shown.toStdString();
        }
    }
    QStringList offered = kv.offered;
    offered.sort();
    // kv looked at the stereo stems only (the mono ones need nothing), and wrote a file for one.
    EXPECT_EQ(offered, (QStringList{stems + u"/Lead Vox.wav"_s, stems + u"/Pad.wav"_s}));
    EXPECT_EQ(QDir(monoOut.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // The screen shows the list: one row per track with its waveform, and the finished status.
    auto *list = home->findChild<WaveForms *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return list->rows().size() == 4; }));
    for (TrackRow *row : list->rows()) {
        EXPECT_FALSE(row->isPending());
    }
    // The bar takes the stores' last change on its next pass.
    const ImportBarStatus done{false, u"All 4 files have been processed"_s};
    EXPECT_TRUE(test::spinUntil([&] { return list->bottomBar().status() == done; }))
        << list->bottomBar().status().text.toStdString();
    EXPECT_EQ(screen.choosers, 0);
}

} // namespace
} // namespace kavrin
