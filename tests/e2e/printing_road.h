#pragma once

// The printing road's rig: the whole app on the Export module over ptsl-sim, the real local
// server, fake-osascript and its kin, and services-sim as Samply.

#include "app/app_screens.h"
#include "app/session_services_wiring.h"
#include "engines/daw/automations/automations_factory.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "engines/services/samply_client.h"
#include "fake_file_dialogs.h"
#include "fake_tools.h"
#include "features/export/export_main.h"
#include "features/export/exported_prints.h"
#include "features/export/internal/add_or_edit_print_dialog.h"
#include "features/export/internal/batch_session_card.h"
#include "features/export/internal/print_picker.h"
#include "features/export/internal/print_settings_dialog.h"
#include "features/kit/settings_picker.h"
#include "features/session/session_dialogs.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "platform/secret_store.h"
#include "ptsl_sim.h"
#include "recording_global_hotkeys.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "services_sim.h"
#include "short_waits_clock.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/theme/zelta_tile.h"
#include "widget_harness.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin::test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using PlainJson = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The whole app as a user meets it on a Pro Tools machine: the signed-in window on the Export
// module, ptsl-sim as Pro Tools with two sessions on disk, the real local server beside it,
// fake-osascript and its kin on PATH, services-sim as Samply with the user's token in the secret
// store, and a file dialog that answers as scripted. Waits of up to 2 s pass at once.
// `shape` may change ptsl-sim's document (its sessions, the open one, a script) and add rules of
// the stand-ins' own (`firstRules`) before anything starts; the app starts on the session the
// document opens.
struct PrintingRoad {
    explicit PrintingRoad(const std::function<void(PrintingRoad &road, OrderedJson &document)> &shape = {}) {
        const auto track = [](const std::string &name, bool selected) { return simTrack(name, "TT_Audio", selected); };
        OrderedJson document = simSessions(
            alphaPath.toStdString(), OrderedJson::array({track("Kick", true), track("Snare", true), track("Bass", false), track("Vox", false)}),
            {{betaPath.toStdString(), OrderedJson::array({track("Gtr", true), track("Keys", true)})}});
        document["sessions"][betaPath.toStdString()]["session"]["name"] = "Beta";
        if (shape) {
            shape(*this, document);
        }
        sim = std::make_unique<PtslSim>(document);
        localServer = std::make_unique<LocalServerChild>(LocalServerChild::Recording::off,
                                                               QStringList{u"--ptsl"_s, sim->address()});
        const CompanionAddress localServerUrl = localServer->address();
        const auto makeLocalServer = [this, localServerUrl](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
            return std::make_unique<LocalServerRepository>(localServerUrl, clock, bounds);
        };
        providers.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{.clock = clock,
                                                                         .processes = processes,
                                                                         .ptslAddress = sim->address(),
                                                                         .applications = temp.path(),
                                                                         .localServerPort = localServer->port(),
                                                                         .makeLocalServer = makeLocalServer}));
        factory = std::make_unique<AutomationsFactory>(
            ProToolsAutomations::Services{clock, processes, notifications, sim->address()},
            [this, localServerUrl]() -> std::unique_ptr<LocalServerApi> {
                return std::make_unique<LocalServerRepository>(localServerUrl, clock);
            },
            LogicAutomationsSettings{makeLocalServer, {}, {}});

        providers.preferences()->setValue(u"isPreferencesSet"_s, true);
        const auto utility = providers.read(utilityStatesProvider);
        utility->daw = RunningDaw::proTools;
        utility->currentDaw = Daw::protools;
        utility->isProtoolsRunning = true;

        context.endpoints.localServerPort = localServer->port();
        context.endpoints.secretFile = localServerUrl.secretFile;
        context.endpoints.companionSecret = localServerUrl.secret;
        context.screens = appScreens();
        context.sessions = appSessionServices(context);
        // The app's session poll reads the session Pro Tools shows every 5 s, which never falls
        // due here: its next pass after a session opens is read at once instead.
        context.sessions.openSession = [this, open = context.sessions.openSession](QString path, Daw daw) -> QCoro::Task<> {
            co_await open(std::move(path), daw);
            co_await refreshProToolsSessionInfo(providers);
        };
        context.clock = &clock;
        context.manager = &manager;
        context.analytics = &analytics;
        context.fileDialogs = &files;
        context.globalHotkeys = &hotkeys;
        context.notifications = &notifications;
        context.getOutputs = [this](QWidget *view) { return readDawOutputs(context, view); };
        context.automations = [this] { return automationsProvider.read(providers, *factory); };
        context.linkGlobals.isSamplyActive = true;
        context.linkGlobals.samplyBaseApiUrl = services.url();
        context.samply = &samply;
        context.samplyProjects = &samplyProjects;
        context.secrets = &secrets;
        // What the screens it opens through their factories use besides.
        standIns.wire(context);
        runTask(secrets.write(samplyTokenKey(), ServicesSim::samplyToken()));

        // As the session poll left it when the window opened.
        const auto session = providers.read(sessionInfoProvider);
        session->setSessionName(QString::fromStdString(document["session"]["name"].get<std::string>()));
        session->setSessionPath(QString::fromStdString(document["session"]["path"].get<std::string>()));
        session->setSessionSampleRate(48000);
        session->setSessionBitDepth(24);

        setRules(firstRules);
        window.resize(1280, 860);
        root->push(new AppShell(context));
        switchModule(providers, AppModule::export_);
        showForInput(window);
    }
    // The screens go before the stand-ins and clients they use.
    ~PrintingRoad() {
        for (const Navigator::Route &route : root->routes()) {
            if (auto *dialog = qobject_cast<QDialog *>(route.widget); dialog != nullptr && route.popup) {
                dialog->reject();
            }
        }
        delete root;
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    PrintingRoad(const PrintingRoad &) = delete;
    PrintingRoad &operator=(const PrintingRoad &) = delete;

    // Pro Tools runs; the name asked for a shortcut print is typed as `names` says, in turn; `open`
    // of a session file opens it in ptsl-sim as a user's double click would. `first` go before
    // these (the first rule that matches answers).
    void setRules(const PlainJson &first = PlainJson::array()) {
        PlainJson rules = first;
        for (const QString &name : {u"Drums"_s, u"Guitars"_s}) {
            rules.push_back({{"tool", "osascript"}, {"contains", "-- kavrin:setTrackNameExport"}, {"times", 1},
                             {"stderr", name.toStdString() + "\n"}});
        }
        for (const QString &path : {alphaPath, betaPath}) {
            rules.push_back({{"tool", "open"}, {"contains", path.toStdString()},
                             {"append", {{"file", sim->inbox().toStdString()}, {"line", PlainJson{{"open", path.toStdString()}}.dump()}}}});
        }
        // A session opened for the printing run shows its edit window at once.
        rules.push_back({{"tool", "osascript"}, {"contains", "-- kavrin: opened windows Pro Tools"},
                         {"stderr", "Edit: Session\x1f" "Mix: Session\n"}});
        rules.push_back({{"tool", "osascript"}, {"contains", "-- kavrin: pro tools edit window"}, {"stderr", "true\n"}});
        // Pro Tools' I/O Setup lists one stereo output, the mix source.
        rules.push_back({{"tool", "osascript"}, {"contains", "-- kavrin:ioSetupExport"},
                         {"stderr", "Checked.\nActive. Analog 1-2\nStereo\n@@@Zelta@@@\n"}});
        rules.push_back({{"tool", "pgrep"}, {"regex", "^Pro Tools$"}, {"stdout", "4242\n"}});
        rules.push_back({{"tool", "pgrep"}, {"exitCode", 1}});
        rules.push_back({{"tool", "osascript"}, {"contains", "kavrin:logicWindowTitle"},
                         {"stderr", "execution error: no window (-1719)\n"}, {"exitCode", 1}});
        rules.push_back({{"tool", "osascript"}});
        rules.push_back({{"tool", "open"}});
        tools.setRules({{"rules", rules}});
    }

    ExportMain *exportScreen() const {
        Navigator *navigator = context.exportNavigatorKey.currentState();
        return navigator == nullptr ? nullptr : qobject_cast<ExportMain *>(navigator->top().widget);
    }
    // The Export screen on `session`, its start-up ended.
    ExportMain *waitForExportScreen(const QString &session) {
        ExportMain *screen = nullptr;
        const bool ready = spinUntil([&] {
            screen = exportScreen();
            return screen != nullptr && screen->isReady() &&
                   providers.read(sessionInfoProvider)->sessionName == session &&
                   !providers.read(exportProvider)->sessionTracks.empty();
        });
        EXPECT_TRUE(ready) << session.toStdString() << " screen " << (screen != nullptr) << " ready "
                           << (screen != nullptr && screen->isReady()) << " session "
                           << providers.read(sessionInfoProvider)->sessionName.toStdString() << " tracks "
                           << providers.read(exportProvider)->sessionTracks.size();
        return ready ? screen : nullptr;
    }

    template <typename T>
    T *topPopup() const {
        return root->depth() == 0 ? nullptr : qobject_cast<T *>(root->top().widget);
    }
    template <typename T>
    T *waitForPopup() const {
        T *shown = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            shown = topPopup<T>();
            return shown != nullptr && shown->isVisible();
        }));
        return shown;
    }

    static void click(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        const QPointer<QWidget> target(widget);
        // Named now: a control rebuilt meanwhile is gone by the time a failure would name it.
        const std::string name = widget->objectName().toStdString();
        ASSERT_TRUE(spinUntil([&] { return target && target->isVisible() && target->isEnabled(); })) << name;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    // The cards rebuild their controls after each change: the control is looked up anew until it
    // shows.
    static void clickNamed(QWidget *in, const QString &name) {
        QPointer<QWidget> target;
        ASSERT_TRUE(spinUntil([&] {
            target = child(in, name);
            return target && target->isVisible() && target->isEnabled();
        })) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    template <typename T = QWidget>
    static T *child(QWidget *in, const QString &name) {
        return in == nullptr ? nullptr : in->findChild<T *>(name);
    }

    // In the print dialog: the name typed over the proposed one, the tracks ticked by a click on
    // their rows, then "Create print".
    void createPrintInTheDialog(const QString &name, const QStringList &trackNames) {
        // With no print yet the screen offers it in its empty state, after that under the table. The
        // screen may rebuild either while its lists load, so the button is looked up until it shows.
        QPointer<QWidget> create;
        ASSERT_TRUE(spinUntil([&] {
            for (const QString &name : {u"emptyStateButton"_s, u"createCustomPrint"_s}) {
                create = child(exportScreen(), name);
                if (create && create->isVisible() && create->isEnabled()) {
                    return true;
                }
            }
            return false;
        })) << "no button to create a print";
        QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
        auto *dialog = waitForPopup<AddOrEditPrintDialog>();
        ASSERT_NE(dialog, nullptr);
        auto *field = child<QLineEdit>(dialog, u"printName"_s);
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, name);
        QListView *list = dialog->picker()->trackList();
        const auto &tracks = dialog->print()->tracks;
        for (const QString &trackName : trackNames) {
            const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const TrackModel &t) { return t.name == trackName; });
            ASSERT_NE(found, tracks.end()) << trackName.toStdString();
            const QRect row = list->visualRect(list->model()->index(int(found - tracks.begin()), 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        }
        click(child(dialog, u"confirm"_s));
        ASSERT_TRUE(spinUntil([&] { return topPopup<AddOrEditPrintDialog>() == nullptr; }));
    }

    // Cmd+Alt+C over the tracks selected in Pro Tools; the print is named in the system dialog.
    void createPrintByHotKey(const QString &expectedName) {
        const auto model = providers.read(exportProvider);
        const size_t before = model->prints().size();
        ASSERT_GE(hotkeys.press(Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt), 1);
        ASSERT_TRUE(spinUntil([&] { return model->prints().size() == before + 1; }));
        EXPECT_EQ(model->prints().back()->name, expectedName);
    }

    // Unticks the prints of these names in the prints table, as a click on their boxes does.
    void untickPrints(const QStringList &names) {
        for (QWidget *row : exportScreen()->findChildren<QWidget *>(u"printRow"_s)) {
            auto *name = row->findChild<QLineEdit *>(u"name"_s);
            if (name != nullptr && names.contains(name->text())) {
                click(row->findChild<QWidget *>(u"select"_s));
            }
        }
    }

    PrintSettingsDialog *openPrintSettings() {
        click(child(exportScreen(), u"setParameters"_s));
        return waitForPopup<PrintSettingsDialog>();
    }

    // In the print settings: the output folder picked in the system's folder dialog.
    void chooseOutputFolder(PrintSettingsDialog *dialog) {
        files.folderAnswers.push_back(outputFolder);
        clickNamed(dialog, u"chooseFolder"_s);
        ASSERT_TRUE(spinUntil([&] {
            const auto &location = providers.read(exportProvider)->location;
            return location && location->customDirectory == outputFolder;
        }));
    }

    QTemporaryDir temp;
    QString alphaPath = temp.filePath(u"Alpha/Alpha.ptx"_s);
    QString betaPath = temp.filePath(u"Beta/Beta.ptx"_s);
    QString outputFolder = temp.filePath(u"Prints"_s);
    // Rules the stand-ins try before the road's own.
    PlainJson firstRules = PlainJson::array();
    LogCapture log;
    InstalledTheme theme;
    FakeTools tools;
    test::StandInProcesses processes{tools.processEnvironment()};
    ShortWaitsClock clock{2s};
    RecordingNotifications notifications;
    std::unique_ptr<PtslSim> sim;
    std::unique_ptr<LocalServerChild> localServer;
    ServicesSim services;
    std::unique_ptr<AutomationsFactory> factory;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    StandInServices standIns;
    AppContext context{providers};
    ManagerClient manager{u"http://127.0.0.1:9"_s, clock};
    PostHogClient analytics{PostHogOptions{.host = u"http://127.0.0.1:9"_s, .apiKey = u"k"_s}, clock};
    FakeFileDialogs files;
    RecordingGlobalHotkeys hotkeys;
    QNetworkAccessManager network;
    SamplyClient samply{network, clock, [this] { return context.linkGlobals.samplyBaseApiUrl; }};
    SamplyProjects samplyProjects{[this](QString token) { return samply.listProjects(std::move(token)); }};
    MemorySecretStore secrets;
    QWidget window;
    Navigator *root = new Navigator(&context.navigatorKey, &window);
};

} // namespace kavrin::test
