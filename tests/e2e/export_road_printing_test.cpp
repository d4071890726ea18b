#include "app/app_screens.h"
#include "app/session_services_wiring.h"
#include "core/daw/automations/automations_factory.h"
#include "core/daw/daw_services.h"
#include "core/models/export/export_data_model.h"
#include "core/models/export/print_model.h"
#include "core/repositories/local_server_repository.h"
#include "core/repositories/manager_client.h"
#include "core/services/posthog_client.h"
#include "core/services/samply_client.h"
#include "fake_file_dialogs.h"
#include "fake_tools.h"
#include "features/export/add_or_edit_print_dialog.h"
#include "features/export/batch_session_card.h"
#include "features/export/export_main.h"
#include "features/export/exported_prints.h"
#include "features/export/print_picker.h"
#include "features/export/print_settings_dialog.h"
#include "features/session/session_dialogs.h"
#include "features/settings/view/controls/settings_picker.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "ptsl_sim.h"
#include "recording_global_hotkeys.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "services_sim.h"
#include "shared/controls/zelta_text_button.h"
#include "shared/shell/app_context.h"
#include "shared/shell/app_shell.h"
#include "shared/shell/navigator.h"
#include "shared/shell/widget_daw_view.h"
#include "shared/theme/zelta_tile.h"
#include "short_waits_clock.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/samply_token.h"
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

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The whole app as a user meets it on a Pro Tools machine: the signed-in window on the Export
// module, ptsl-sim as Pro Tools with two sessions on disk, the real local server beside it,
// fake-osascript and its kin on PATH, services-sim as Samply with the user's token in the secret
// store, and a file dialog that answers as scripted. Waits of up to 2 s pass at once.
struct PrintingRoad {
    PrintingRoad() {
        const auto track = [](const std::string &name, bool selected) { return test::simTrack(name, "TT_Audio", selected); };
        OrderedJson document = test::simSessions(
            alphaPath.toStdString(), OrderedJson::array({track("Kick", true), track("Snare", true), track("Bass", false), track("Vox", false)}),
            {{betaPath.toStdString(), OrderedJson::array({track("Gtr", true), track("Keys", true)})}});
        document["sessions"][betaPath.toStdString()]["session"]["name"] = "Beta";
        sim = std::make_unique<test::PtslSim>(document);
        localServer = std::make_unique<test::LocalServerChild>(test::LocalServerChild::Recording::off,
                                                               QStringList{u"--ptsl"_s, sim->address()});
        const QString localServerUrl = localServer->baseUrl();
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
        utility->daw = u"protools"_s;
        utility->currentDaw = u"Pro Tools"_s;
        utility->isProtoolsRunning = true;

        context.endpoints.localServerPort = localServer->port();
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
        test::runTask(secrets.write(samplyTokenKey(), test::ServicesSim::samplyToken()));

        // As the session poll left it when the window opened.
        const auto session = providers.read(sessionInfoProvider);
        session->setSessionName(u"Alpha"_s);
        session->setSessionPath(alphaPath);
        session->setSessionSampleRate(48000);
        session->setSessionBitDepth(24);

        setRules();
        window.resize(1280, 860);
        root->push(new AppShell(context));
        switchModule(providers, AppModule::export_);
        test::showForInput(window);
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
    // of a session file opens it in ptsl-sim as a user's double click would.
    void setRules() {
        Json rules = Json::array();
        for (const QString &name : {u"Drums"_s, u"Guitars"_s}) {
            rules.push_back({{"tool", "osascript"}, {"contains", "-- kavrin:setTrackNameExport"}, {"times", 1},
                             {"stderr", name.toStdString() + "\n"}});
        }
        for (const QString &path : {alphaPath, betaPath}) {
            rules.push_back({{"tool", "open"}, {"contains", path.toStdString()},
                             {"append", {{"file", sim->inbox().toStdString()}, {"line", Json{{"open", path.toStdString()}}.dump()}}}});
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
        const bool ready = test::spinUntil([&] {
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
        EXPECT_TRUE(test::spinUntil([&] {
            shown = topPopup<T>();
            return shown != nullptr && shown->isVisible();
        }));
        return shown;
    }

    static void click(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        const QPointer<QWidget> target(widget);
        ASSERT_TRUE(test::spinUntil([&] { return target && target->isVisible() && target->isEnabled(); }))
            << widget->objectName().toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    // The cards rebuild their controls after each change: the control is looked up anew until it
    // shows.
    static void clickNamed(QWidget *in, const QString &name) {
        QPointer<QWidget> target;
        ASSERT_TRUE(test::spinUntil([&] {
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
        // With no print yet the screen offers it in its empty state, after that under the table.
        QWidget *create = child(exportScreen(), u"emptyStateButton"_s);
        if (create == nullptr || !create->isVisible()) {
            create = child(exportScreen(), u"createCustomPrint"_s);
        }
        click(create);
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
        ASSERT_TRUE(test::spinUntil([&] { return topPopup<AddOrEditPrintDialog>() == nullptr; }));
    }

    // Cmd+Alt+C over the tracks selected in Pro Tools; the print is named in the system dialog.
    void createPrintByHotKey(const QString &expectedName) {
        const auto model = providers.read(exportProvider);
        const size_t before = model->prints().size();
        ASSERT_GE(hotkeys.press(Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt), 1);
        ASSERT_TRUE(test::spinUntil([&] { return model->prints().size() == before + 1; }));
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
        ASSERT_TRUE(test::spinUntil([&] {
            const auto &location = providers.read(exportProvider)->location;
            return location && location->customDirectory == outputFolder;
        }));
    }

    QTemporaryDir temp;
    QString alphaPath = temp.filePath(u"Alpha/Alpha.ptx"_s);
    QString betaPath = temp.filePath(u"Beta/Beta.ptx"_s);
    QString outputFolder = temp.filePath(u"Prints"_s);
    test::LogCapture log;
    test::InstalledTheme theme;
    test::FakeTools tools;
    QtProcessRunner processes{tools.processEnvironment()};
    test::ShortWaitsClock clock{2s};
    test::RecordingNotifications notifications;
    std::unique_ptr<test::PtslSim> sim;
    std::unique_ptr<test::LocalServerChild> localServer;
    test::ServicesSim services;
    std::unique_ptr<AutomationsFactory> factory;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};
    ManagerClient manager{u"http://127.0.0.1:9"_s, clock};
    PostHogClient analytics{PostHogOptions{.host = u"http://127.0.0.1:9"_s, .apiKey = u"k"_s}, clock};
    test::FakeFileDialogs files;
    test::RecordingGlobalHotkeys hotkeys;
    QNetworkAccessManager network;
    SamplyClient samply{network, clock, [this] { return context.linkGlobals.samplyBaseApiUrl; }};
    SamplyProjects samplyProjects{[this](QString token) { return samply.listProjects(std::move(token)); }};
    MemorySecretStore secrets;
    QWidget window;
    Navigator *root = new Navigator(&context.navigatorKey, &window);
};

// Two prints made on session Alpha (one in the print dialog, one by hot key), two audio formats, a
// folder of the user's and a Samply project; Alpha queued with "Add to queue", Beta opened from the
// chooser that follows, printed with "Print". The printing page opens and bounces both sessions:
// the files land in the folder under the names the app gave them, Samply holds the same bytes, the
// cards end Completed and the app is no longer busy; the log never holds the token or the signed
// upload address.
TEST(ExportRoad, PrintsAQueuedAndAnOpenSessionIntoAFolderAndSamply) {
    PrintingRoad road;
    ASSERT_NE(road.waitForExportScreen(u"Alpha"_s), nullptr);

    ASSERT_NO_FATAL_FAILURE(road.createPrintInTheDialog(u"Low"_s, {u"Bass"_s, u"Vox"_s}));
    ASSERT_NO_FATAL_FAILURE(road.createPrintByHotKey(u"Drums"_s));

    PrintSettingsDialog *settings = road.openPrintSettings();
    ASSERT_NE(settings, nullptr);
    // A second format, an AIFF, beside the session's WAV.
    PrintingRoad::clickNamed(settings, u"addFormatButton"_s);
    PrintingRoad::clickNamed(settings, u"formatButton2"_s);
    ASSERT_TRUE(test::spinUntil([&] { return road.providers.read(selectedAudioFormatIndexProvider)->value() == 1; }));
    QPointer<SettingsPickerWidget> type;
    ASSERT_TRUE(test::spinUntil([&] {
        QWidget *pickers = PrintingRoad::child(settings, u"audioFormatPickers"_s);
        type = pickers == nullptr ? nullptr : pickers->findChildren<SettingsPickerWidget *>().value(0);
        return type && type->isVisible();
    }));
    type->choose(1);
    ASSERT_NO_FATAL_FAILURE(road.chooseOutputFolder(settings));
    // The Samply project, picked in the library.
    PrintingRoad::clickNamed(settings, u"samplyButton"_s);
    QWidget *library = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        library = road.window.findChild<QWidget *>(u"samplyLibraryDialog"_s);
        return library != nullptr && library->isVisible() &&
               !library->findChildren<QWidget *>(u"samplyProject"_s).isEmpty();
    }));
    for (QWidget *project : library->findChildren<QWidget *>(u"samplyProject"_s)) {
        if (project->accessibleName() == u"First Album"_s) {
            PrintingRoad::click(project);
        }
    }
    PrintingRoad::click(PrintingRoad::child(library, u"confirm"_s));
    ASSERT_TRUE(test::spinUntil([&] {
        return road.providers.read(exportProvider)->samplyProjectID == test::ServicesSim::samplyProjectId();
    }));

    // "Add to queue", then the next session from the chooser it opens.
    road.files.answers.push_back(QStringList{road.betaPath});
    PrintingRoad::clickNamed(settings, u"addToQueue"_s);
    SessionChooserDialog *chooser = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        chooser = road.window.findChild<SessionChooserDialog *>();
        return chooser != nullptr && chooser->isVisible();
    }));
    ASSERT_EQ(road.providers.read(exportSessionStateProvider)->sessions.size(), 1u);
    for (ZeltaTile *tile : chooser->tiles()) {
        if (tile->title().startsWith(u"Open existing session"_s)) {
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rowRect().center());
        }
    }
    ASSERT_NE(road.waitForExportScreen(u"Beta"_s), nullptr);

    ASSERT_NO_FATAL_FAILURE(road.createPrintByHotKey(u"Guitars"_s));
    // Alpha's prints stay listed; only the new one is printed on Beta.
    ASSERT_NO_FATAL_FAILURE(road.untickPrints({u"Low"_s, u"Drums"_s}));
    settings = road.openPrintSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_NO_FATAL_FAILURE(road.chooseOutputFolder(settings));
    PrintingRoad::clickNamed(settings, u"print"_s);

    ExportedPrints *page = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        Navigator *navigator = road.context.exportNavigatorKey.currentState();
        page = navigator == nullptr ? nullptr : qobject_cast<ExportedPrints *>(navigator->top().widget);
        return page != nullptr;
    }));
    const auto utility = road.providers.read(utilityStatesProvider);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto *status = page->findChild<QLabel *>(u"footerStatus"_s);
            return status != nullptr && status->text() == u"Bounce completed"_s && !utility->busy;
        },
        120s))
        << road.log.messages().mid(std::max<qsizetype>(0, road.log.messages().size() - 40)).join(u"\n"_s).toStdString();

    // Both sessions bounced into the folder, each print once per format.
    const auto &queue = road.providers.read(exportSessionStateProvider)->sessions;
    ASSERT_EQ(queue.size(), 2u);
    QStringList predicted;
    for (const ZeltaSessionExport &session : queue) {
        for (const auto &print : session.data->prints()) {
            if (print->selected) {
                for (const QString &path : print->paths) {
                    predicted << path;
                }
            }
        }
    }
    predicted.sort();
    QStringList onDisk;
    for (const QString &name : QDir(road.outputFolder).entryList(QDir::Files, QDir::Name)) {
        onDisk << road.outputFolder + u"/"_s + name;
    }
    EXPECT_EQ(onDisk, predicted);
    EXPECT_EQ(onDisk.size(), 6) << onDisk.join(u", "_s).toStdString() << "\n"
                                << road.log.messages().join(u"\n"_s).toStdString();

    // Samply holds each file's bytes.
    for (const QString &path : onDisk) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(road.services.samplyFile(test::ServicesSim::samplyProjectId(), QFileInfo(path).fileName()), file.readAll())
            << path.toStdString();
    }

    // Each card reads Completed once the page has drawn the run's end.
    const auto completedCards = [&] {
        int completed = 0;
        for (BatchSessionCard *card : page->findChildren<BatchSessionCard *>()) {
            for (QLabel *label : card->findChildren<QLabel *>()) {
                if (label->text() == u"Completed"_s) {
                    ++completed;
                    break;
                }
            }
        }
        return completed;
    };
    EXPECT_TRUE(test::spinUntil([&] { return completedCards() == 2; })) << completedCards();

    for (const QString &line : road.log.lines()) {
        EXPECT_FALSE(line.contains(test::ServicesSim::samplyToken())) << line.toStdString();
        EXPECT_FALSE(line.contains(u"signature="_s)) << line.toStdString();
    }
}

} // namespace
} // namespace kavrin
