#pragma once

// The Import screen of a queue run on the stand-ins, shared by the roads that walk a queue.

#include "../features/import/wav_files.h"
#include "app/session_services_wiring.h"
#include "engines/daw/protools/pro_tools_import_engine.h"
#include "engines/repositories/ptsl_repository.h"
#include "engines/services/system_info.h"
#include "fake_tools.h"
#include "features/import/home.h"
#include "features/kit/multi_import.h"
#include "features/session/internal/session_setup.h"
#include "file_drop.h"
#include "import_screen_rig.h"
#include "local_server_child.h"
#include "models/import/instrument.h"
#include "ptsl_sim.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "services_sim.h"
#include "short_waits_clock.h"
#include "standin_processes.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin::e2e {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;


// A stem to write: its file, and whether its second channel is a copy of the first (a fake
// stereo, which kv makes mono) or its own; mono without one.
struct Stem {
    QString file;
    std::optional<bool> fakeStereo;
};

// The Import screen of a run on the stand-ins: Pro Tools 2025 with session A open and B ready to
// open, the real local server (its Pro Tools calls going to the sim), kv, services-sim for the
// analytics, and the app's own session services.
struct QueueRoad {
    static constexpr const char *pathA = "/Sessions/Song A/Song A.ptx";
    static constexpr const char *pathB = "/Sessions/Song B/Song B.ptx";

    // A sim of its own: sessions A (with "Click", open) and B, and `script`.
    static Json defaultSessions(const Json &script) {
        Json document = test::simSessions(pathA, Json::array({test::simTrack("Click")}), {{pathB, Json::array()}});
        document["script"] = script;
        return document;
    }

    explicit QueueRoad(const Json &script = Json::array()) : QueueRoad(defaultSessions(script), nullptr) {}
    // `simDocument`: the sessions Pro Tools holds, as test::simSessions writes them.
    QueueRoad(const Json &simDocument, std::nullptr_t) : QueueRoad(simDocument, Json::array(), {}) {}
    // Whether what the app asks of Pro Tools' own windows (File > New..., Close Session, `open` of
    // a session file) reaches the sim, as in the stand-in run: the run's rules write it to the
    // sim's inbox.
    enum class UserInProTools { played, absent };

    // `firstRules`: fake-osascript's answers of the road's own, before the healthy Pro Tools';
    // `wire` completes the app's context before the screen starts. A Pro Tools `version` before
    // 2025 has its sessions closed and opened, and waited for, by the app.
    QueueRoad(const Json &simDocument, const Json &firstRules, const std::function<void(AppContext &)> &wire,
              UserInProTools user = UserInProTools::absent, const std::string &version = "2025.6.0")
        : sim(simDocument),
          // The DAW requests it can't carry out here (strip silence) are recorded and answered as done.
          localServer(test::LocalServerChild::Recording::on, {u"--ptsl"_s, sim.address()}), kv(monoOut.path()),
          standIns(environment(user)), processes(kv, standIns), clock(3s), screenClock(2s),
          screen({.clock = clock,
                  .screenClock = screenClock,
                  .processes = processes,
                  .localServer = localServer,
                  .folder = folder.path(),
                  .analyticsHost = services.url(),
                  .ptslAddress = sim.address(),
                  .appLocalServerClients = true}) {
        Json rules = healthyRules();
        Json first = test::proToolsRunningRules(version);
        if (user == UserInProTools::played) {
            // `open` is answered by the run's own rules, which carry it to the sim.
            first.erase(std::remove(first.begin(), first.end(), Json{{"tool", "open"}}), first.end());
        }
        first.insert(first.end(), firstRules.begin(), firstRules.end());
        rules["rules"].insert(rules["rules"].begin(), first.begin(), first.end());
        tools.setRules(rules);
        test::installFakeProTools(screen.applications());
        screen.context->systemInfo = &systemInfo;
        screen.context->notifications = &notifications;
        screen.context->sessions = appSessionServices(*screen.context);
        if (wire) {
            wire(*screen.context);
        }
        screen.show();
    }

    QWidget *top() const { return screen.top(); }

    QProcessEnvironment environment(UserInProTools user) const {
        QProcessEnvironment environment = tools.processEnvironment();
        if (user == UserInProTools::played) {
            environment.insert(u"KAVRIN_PTSL_INBOX"_s, sim.inbox());
        }
        return environment;
    }

    // The session Pro Tools shows, read as the app reads it.
    void readSession() {
        test::runTask(setSession(top(), sessionNeeds(*screen.context), false), 60s);
    }

    // Opens a session in Pro Tools by hand (on its own connection, as the user's click would).
    void openInProTools(const char *path) {
        test::FakeClock limits(test::FakeClock::Mode::manual);
        PtslClient client(sim.address(), limits);
        test::runTask(client.connect());
        test::runTask(client.openSession(QString::fromLatin1(path)));
        client.close();
    }

    // The stems written into a folder of their own, dragged onto the Import screen on top and let
    // go; returns once every one is classified, converted where it must be, and drawn.
    void dropStems(const QString &name, const std::vector<Stem> &stems) {
        const QString dir = folder.filePath(name);
        QDir().mkpath(dir);
        const int frames = 24000;
        for (const Stem &stem : stems) {
            const QString path = dir + u"/"_s + stem.file;
            if (!stem.fakeStereo) {
                test::writeWav16(path, 1, test::monoFrames(frames, test::tone));
            } else if (*stem.fakeStereo) {
                test::writeWav16(path, 2, test::stereoFrames(frames, test::tone, test::tone));
            } else {
                test::writeWav16(path, 2,
                                 test::stereoFrames(frames, test::tone, [](int i) { return test::tone(i + 13); }));
            }
        }
        auto *home = qobject_cast<Home *>(top());
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));
        // The screen's read of the running DAW is done before anything is queued: a queued
        // session takes the DAW it found.
        const auto utility = screen.providers->read(utilityStatesProvider);
        ASSERT_TRUE(test::spinUntil([&] { return utility->daw.has_value(); }, 60s));
        QWidget *zone = home->findChild<QWidget *>(u"dropZone"_s);
        ASSERT_NE(zone, nullptr);
        ASSERT_TRUE(test::dropFiles(zone, {dir}));

        const auto store = screen.providers->read(instrumentNotifierProvider);
        const auto flow = screen.providers->read(importStateFlowProvider);
        ASSERT_TRUE(test::spinUntil(
            [&] {
                return store->tracks.size() == stems.size() && !flow->isClassifying && !flow->isConvertingToMono &&
                       std::all_of(store->tracks.begin(), store->tracks.end(),
                                   [](const auto &track) { return track->processed && !track->samples.empty(); });
            },
            60s));
    }

    // The list's names in the order the import takes them: class by class, in the classes'
    // order, "others" last.
    QStringList namesInClassOrder() const {
        const auto store = screen.providers->read(instrumentNotifierProvider);
        QStringList classes;
        for (const InstrumentClass &instrumentClass : screen.providers->read(instrumentProvider)->instruments) {
            classes << instrumentClass.getName().toLower();
        }
        classes << u"others"_s;
        QStringList names;
        for (const QString &className : classes) {
            for (const auto &track : store->tracks) {
                if (track->type.toLower() == className) {
                    names << track->nameText;
                }
            }
        }
        return names;
    }

    // The palette cell ("row_column") of each class the list holds, in the classes' order: what
    // the import is to click for a list of one track per class.
    QStringList classCells() const {
        const auto store = screen.providers->read(instrumentNotifierProvider);
        QStringList cells;
        for (const InstrumentClass &instrumentClass : screen.providers->read(instrumentProvider)->instruments) {
            const bool held = std::any_of(store->tracks.begin(), store->tracks.end(), [&](const auto &track) {
                return track->type.compare(instrumentClass.getName(), Qt::CaseInsensitive) == 0;
            });
            if (held) {
                cells << proToolsImportColour(instrumentClass.color, store->colorCodeSettings);
            }
        }
        return cells;
    }

    MultiImport *page() const { return qobject_cast<MultiImport *>(top()); }

    // The texts on screen under `root`: labels and button labels.
    static QStringList shownTexts(QWidget *root) {
        QStringList texts;
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->isVisible()) {
                texts << label->text();
            }
        }
        for (ZeltaTextButton *button : root->findChildren<ZeltaTextButton *>()) {
            if (button->isVisible()) {
                texts << button->label();
            }
        }
        return texts;
    }

    // The sim's requests of one command, each with the session open when it came.
    std::vector<Json> requestsOf(const std::string &command) const {
        std::vector<Json> found;
        for (const Json &request : sim.requests()) {
            if (request["command"] == command) {
                found.push_back(request);
            }
        }
        return found;
    }

    // What reached memory location 999 in the session at `path`, in order.
    std::vector<std::string> markerTrail(const char *path) const {
        std::vector<std::string> trail;
        for (const Json &request : sim.requests()) {
            const std::string command = request["command"];
            if (request["open_session"] == path && command.find("MemoryLocation") != std::string::npos &&
                request["body"].get<std::string>().find("999") != std::string::npos) {
                trail.push_back(command);
            }
        }
        return trail;
    }

    // The session's tracks in the sim, by name.
    QStringList tracksOf(const char *path) const {
        QStringList names;
        const Json state = sim.state();
        for (const Json &track : state["sessions"][path]["tracks"]) {
            names << QString::fromStdString(track["name"].get<std::string>());
        }
        return names;
    }

    // The palette cells clicked ("row_column"), in order.
    QStringList clickedCells() const {
        static const QRegularExpression cell(u"click UI element (\\d+) of row (\\d+)"_s);
        QStringList cells;
        for (const auto &call : tools.calls()) {
            if (call.tool == u"osascript"_s && test::scriptNameOf(call.args) == u"palette click"_s) {
                const auto match = cell.match(call.args.value(1));
                cells << match.captured(2) + u"_"_s + match.captured(1);
            }
        }
        return cells;
    }

    test::PtslSim sim;
    test::ServicesSim services;
    test::LocalServerChild localServer;
    test::FakeTools tools;
    QTemporaryDir folder;
    QTemporaryDir monoOut;
    test::RecordingConverterRunner kv;
    test::StandInProcesses standIns;
    ConverterAndOthers processes;
    // The DAW's waits (up to the 3 s after a dismissed dialog) pass at once; its time limits never.
    test::ShortWaitsClock clock;
    // The screens' waits (the 2 s settle) pass at once; the 3 s server probe limit never does.
    test::ShortWaitsClock screenClock;
    test::RecordingNotifications notifications;
    SystemInfo systemInfo{processes, Paths{.applications = folder.filePath(u"Applications"_s)}};
    // Last: the screen goes before everything it runs on.
    ImportScreenRig screen;
};


} // namespace kavrin::e2e
