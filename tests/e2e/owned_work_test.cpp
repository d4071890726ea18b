#include "../features/export/export_categories_rig.h"
#include "../features/export/export_rig.h"
#include "../features/export/printing_page_rig.h"
#include "../features/export/samply_rig.h"
#include "../features/routing/routing_rig.h"
#include "../features/session/session_chooser_rig.h"
#include "base/async/one_shot.h"
#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/services/system_info.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "features/export/export_main.h"
#include "features/export/export_settings.h"
#include "features/export/internal/export_settings_page.h"
#include "features/export/internal/samply_library_dialog.h"
#include "features/import/internal/track_classification.h"
#include "features/import/internal/wave_forms.h"
#include "features/session/session_dialogs.h"
#include "models/import/extended_file.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "import_screen_wiring.h"
#include "standin_http_server.h"
#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// One screen with its longest flow: opened, the flow started and left waiting, the screen
// destroyed, the wait ended. What the flow resumes into must touch nothing of the screen (under
// the sanitizers any such touch fails the run) and show no failure; what it owes a longer-lived
// store or file is as the scenario checks.
class Scenario {
public:
    virtual ~Scenario() = default;
    // Opens the screen and starts its flow; the flow waits when this returns.
    virtual QWidget *startFlow() = 0;
    // Destroys the screen as its navigator does.
    virtual void destroyScreen() = 0;
    // Ends the wait the flow is in.
    virtual void endTheWait() = 0;
    virtual QStringList shownFailures() = 0;
    // What the user sees once the flow is over.
    virtual void check() = 0;
};

void press(QWidget &page, const QString &name) {
    auto *button = page.findChild<QWidget *>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void chooseFromPresetMenu(QWidget &page, const QString &entry) {
    press(page, u"exportPresetPicker"_s);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (menu == nullptr || !menu->isVisible() || menu->objectName() != u"exportPresetMenu"_s) {
            continue;
        }
        for (QAction *action : menu->actions()) {
            if (action->text() == entry) {
                action->trigger();
                menu->close();
                return;
            }
        }
    }
    ADD_FAILURE() << "no menu entry " << entry.toStdString();
}

// The export settings page waiting on the user's choice in a file dialog.
class SettingsPageScenario : public Scenario {
public:
    enum class Flow { save, open };
    explicit SettingsPageScenario(Flow flow) : flow_(flow) { test::showForInput(rig_.window); }

    QWidget *startFlow() override {
        rig_.dialogs.gate.emplace();
        rig_.calls.start(showExportSettings(rig_.context));
        QWidget *page = rig_.exportNavigator->top().widget;
        QCoreApplication::processEvents();
        if (flow_ == Flow::save) {
            press(*page, u"savePreset"_s);
        } else {
            chooseFromPresetMenu(*page, u"Open file"_s);
        }
        EXPECT_EQ(rig_.dialogs.askedExtensions.size(), 1u) << "the flow waits on its dialog";
        return page;
    }
    void destroyScreen() override {
        rig_.exportNavigator->pop();
        test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return rig_.calls.finished();
        });
    }
    void endTheWait() override {
        if (flow_ == Flow::save) {
            rig_.dialogs.saveAnswers.push_back(path());
        } else {
            const nlohmann::json preset{
                {"categories", nlohmann::json::array({ExportCategory::create(
                                   {.categoryName = u"Strings"_s, .id = u"s"_s})->toJson()})},
                {"version", "export"}};
            QFile file(path());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(preset.dump()));
            file.close();
            rig_.dialogs.answers.push_back(QStringList{path()});
        }
        rig_.dialogs.gate->setValue();
    }
    QStringList shownFailures() override { return rig_.shown->shown; }
    void check() override {
        if (flow_ == Flow::save) {
            // The user chose where to save before the page went: the preset is still written.
            EXPECT_TRUE(QFile::exists(path()));
        } else {
            // A preset opened for a page that went is loaded into no edited rows.
            for (const auto &category : rig_.working()->categories()) {
                EXPECT_NE(category->categoryName, u"Strings"_s);
            }
        }
        EXPECT_EQ(rig_.storedNames(), (QStringList{u"Drums"_s, u"Bass"_s}));
    }

private:
    QString path() const { return rig_.folder.filePath(u"kept.zelta"_s); }

    Flow flow_;
    test::ExportCategoriesRig rig_;
};

// The routing page giving the tracks their class destinations, waiting for the import outputs.
class RoutingPageScenario : public Scenario {
public:
    QWidget *startFlow() override {
        rig_.routes()->routeOutputs.clear();
        rig_.classes()->setInstrumentClasses(
            {InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s, .routeOutput = u"Bus 1"_s})});
        kick_ = rig_.addTrack(u"Kick"_s);
        kick_->instrumentType = u"drums"_s;
        RoutingPage *page = rig_.open();
        EXPECT_TRUE(page->assigning());
        EXPECT_EQ(rig_.clock.nextDueIn(), 2s) << "the assignment waits for the outputs";
        return page;
    }
    void destroyScreen() override {
        rig_.navigator.pop();
        test::RoutingRig::settle();
        // The page's wait ended with it, not at its next check.
        EXPECT_EQ(rig_.clock.nextDueIn(), std::nullopt);
    }
    void endTheWait() override {
        rig_.routes()->addAllRouteOutputs({{u"Bus 1"_s, u"bus"_s}});
        rig_.clock.advance(10s);
    }
    QStringList shownFailures() override { return {}; }
    void check() override { EXPECT_FALSE(kick_->outputRoute) << "a page that went assigns nothing"; }

private:
    test::RoutingRig rig_;
    std::shared_ptr<Instrument> kick_;
};

// Lets the deletions the navigator queued happen until the screen is gone.
void deleteQueued(const QPointer<QWidget> &screen) {
    test::spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen.isNull();
    });
}

// The Export screen's start-up waiting on the Logic project's path.
class ExportStartUpScenario : public Scenario {
public:
    ExportStartUpScenario() {
        rig_.daws(RunningDaw::logic, Daw::logicpro);
        rig_.context.sessions.getLogicProjectPath = [this]() -> QCoro::Task<> {
            held_ = true;
            co_await rig_.clock.delay(1s);
            ++reads_;
        };
        rig_.answerEveryScript();
    }

    QWidget *startFlow() override {
        auto *screen = new ExportMain(rig_.context);
        rig_.navigator.push(screen);
        test::showForInput(rig_.navigator);
        EXPECT_TRUE(test::spinUntil([&] { return held_; })) << "the start-up waits on the DAW";
        return screen;
    }
    void destroyScreen() override {
        const QPointer<QWidget> screen = rig_.navigator.top().widget;
        rig_.navigator.replaceAll(new QWidget);
        deleteQueued(screen);
    }
    void endTheWait() override { rig_.clock.advance(1s); }
    QStringList shownFailures() override { return rig_.presenter->shown; }
    void check() override {
        EXPECT_EQ(reads_, 1) << "the read the start-up began ends for the stores";
        EXPECT_TRUE(rig_.hotkeys.events.isEmpty()) << "a screen that went registers no keys";
    }

private:
    test::ExportRig rig_;
    bool held_ = false;
    int reads_ = 0;
};

// The Samply library waiting on the service: for the project list it asks the cache for, or for
// the project it creates after "+ Add new".
class SamplyDialogScenario : public Scenario {
public:
    enum class Flow { projectList, creation };
    explicit SamplyDialogScenario(Flow flow) : flow_(flow) {
        test::showForInput(rig_.window);
        rig_.library[u"tok-a"_s] = QJsonArray{test::project(u"p1"_s, u"Live drums"_s)};
        rig_.storeToken(u"tok-a"_s);
    }

    QWidget *startFlow() override {
        rig_.holdFetches = flow_ == Flow::projectList;
        SamplyLibraryDialog *dialog = rig_.open();
        dialog_ = dialog;
        if (flow_ == Flow::projectList) {
            EXPECT_EQ(dialog->listArea(), SamplyLibraryDialog::ListArea::loading);
            return dialog;
        }
        EXPECT_TRUE(test::spinUntil([&] { return dialog->listArea() == SamplyLibraryDialog::ListArea::projects; }));
        before_ = rig_.revision();
        press(*dialog, u"addNew"_s);
        EXPECT_TRUE(test::spinUntil(
            [&] { return qobject_cast<SamplyProjectNamePrompt *>(rig_.root->top().widget) != nullptr; }));
        auto *prompt = qobject_cast<SamplyProjectNamePrompt *>(rig_.root->top().widget);
        if (prompt == nullptr) {
            return dialog;
        }
        prompt->field()->setText(u"Live set"_s);
        rig_.server.holdAnswers(true);
        press(*prompt, u"confirm"_s);
        EXPECT_TRUE(test::spinUntil([&] { return rig_.server.heldNow() == 1; }));
        EXPECT_TRUE(dialog->isCreating());
        return dialog;
    }
    void destroyScreen() override {
        QTest::keyClick(dialog_, Qt::Key_Escape);
        EXPECT_TRUE(test::spinUntil([&] { return rig_.calls.finished(); }));
        deleteQueued(dialog_);
    }
    void endTheWait() override {
        if (flow_ == Flow::projectList) {
            rig_.fetchGate.setValue();
            EXPECT_TRUE(test::spinUntil([&] {
                return rig_.projects.entry(u"tok-a"_s).status == SamplyProjects::Entry::Status::ready;
            }));
        } else {
            rig_.server.holdAnswers(false);
            // Moving the revision is the creation's last step.
            EXPECT_TRUE(test::spinUntil([&] { return rig_.revision() == before_ + 1; }));
        }
    }
    QStringList shownFailures() override { return rig_.presenter->shown; }
    void check() override {
        if (flow_ == Flow::projectList) {
            // The list fetched for a dialog that went is kept for the next one.
            EXPECT_EQ(rig_.projects.entry(u"tok-a"_s).projects.size(), 1);
            EXPECT_EQ(rig_.fetches[u"tok-a"_s], 1);
        } else {
            // The project exists and the next library fetches the list that holds it; no alert.
            EXPECT_EQ(nlohmann::json::parse(rig_.bodies().at(0)), (nlohmann::json{{"name", "Live set"}}));
            EXPECT_EQ(rig_.root->depth(), 1) << "nothing was shown over the window";
        }
    }

private:
    Flow flow_;
    test::SamplyRig rig_;
    QPointer<QWidget> dialog_;
    int before_ = 0;
};

// The Pro Tools chooser after "Open existing session": the file is opened and the local server is
// asked for the session every 2 s for 45 s. The user closes the chooser meanwhile; the wait goes on
// without it, by design, and stores the session the DAW then shows.
class SessionChooserScenario : public Scenario {
public:
    // Waits of a second pass at once (the chooser's first reads); the 2 s between asks are held.
    SessionChooserScenario() : rig_(nlohmann::ordered_json::object(), {}, 1s) {
        rig_.localServerUrl = localServer_.baseUrl();
        rig_.files.answers.push_back(QStringList{project()});
    }

    QWidget *startFlow() override {
        rig_.open(sessionDialogProTools);
        EXPECT_TRUE(rig_.waitForChooser());
        chooser_ = rig_.chooser();
        rig_.tap(u"Open existing session"_s);
        EXPECT_TRUE(test::spinUntil([&] { return asked_ >= 1 && rig_.longWaits.nextDueIn() == 2s; }))
            << "the flow waits between two asks";
        return chooser_;
    }
    void destroyScreen() override {
        press(*chooser_, u"close"_s);
        EXPECT_TRUE(test::spinUntil([&] { return rig_.closed(); }));
        deleteQueued(chooser_);
    }
    void endTheWait() override {
        sessionShown_ = true;
        rig_.longWaits.advance(2s);
        EXPECT_TRUE(test::spinUntil([&] { return rig_.steps.contains(u"focus"_s); }));
    }
    QStringList shownFailures() override { return rig_.shown->shown; }
    void check() override {
        const auto session = rig_.session();
        EXPECT_EQ(session->sessionName, u"Mix"_s);
        EXPECT_EQ(session->sessionPath, project());
        EXPECT_EQ(rig_.timeoutTitle(), QString()) << "the session came in time";
        EXPECT_EQ(rig_.longWaits.nextDueIn(), std::nullopt) << "nothing waits any more";
    }

private:
    static QString project() { return u"/Projects/Mix.logicx"_s; }

    test::ChooserRig rig_;
    std::atomic<int> asked_{0};
    std::atomic<bool> sessionShown_{false};
    test::StandinHttpServer localServer_{[this](test::StandinHttpServer &, httplib::Server &http) {
        http.Get("/session_name", [this](const httplib::Request &, httplib::Response &response) {
            ++asked_;
            const nlohmann::json body = sessionShown_ ? nlohmann::json{{"message", "Mix"},
                                                                       {"session_path", project().toStdString()},
                                                                       {"sample_rate", 44100},
                                                                       {"bit_depth", 24}}
                                                      : nlohmann::json{{"message", nullptr}};
            response.set_content(body.dump(), "application/json");
        });
    }};
    QPointer<QWidget> chooser_;
};

// The printing page while a print bounces; "Back" leaves the run going by design.
class PrintingPageScenario : public Scenario {
public:
    PrintingPageScenario() {
        rig_.context.errorPresenter = shown_;
        rig_.queue(u"Alpha"_s, {u"A1"_s, u"A2"_s});
        rig_.queue(u"Beta"_s, {u"B1"_s});
        rig_.daw->plays[u"A1"_s] = test::Play::held;
    }

    QWidget *startFlow() override {
        QWidget *page = rig_.open();
        EXPECT_TRUE(rig_.bouncing(u"A1"_s));
        return page;
    }
    void destroyScreen() override {
        const QPointer<QWidget> page = rig_.page;
        rig_.click(u"Back"_s);
        deleteQueued(page);
    }
    void endTheWait() override {
        rig_.daw->released = true;
        EXPECT_TRUE(rig_.runToEnd());
    }
    QStringList shownFailures() override { return shown_->shown; }
    void check() override {
        // The run went on without its page: every print is on disk and the run let go of busy.
        EXPECT_EQ(rig_.bounced(), (QStringList{u"A1"_s, u"A2"_s, u"B1"_s}));
        for (const QString &file : {u"Alpha_A1.wav"_s, u"Alpha_A2.wav"_s, u"Beta_B1.wav"_s}) {
            EXPECT_TRUE(QFile::exists(rig_.folder.filePath(file))) << file.toStdString();
        }
        EXPECT_EQ(rig_.run->view().doneSessions, (std::set<int>{0, 1}));
        EXPECT_FALSE(rig_.busy());
        EXPECT_FALSE(rig_.container.read(printRunActiveProvider)->value());
    }

private:
    std::shared_ptr<test::RecordingErrorPresenter> shown_ = std::make_shared<test::RecordingErrorPresenter>();
    test::PrintingPageRig rig_;
};

// kv as a child that runs until the test says it ended, then answers `answer`.
class HeldConverter final : public ProcessRunner {
public:
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        calls.push_back(request.program);
        co_await ended.wait();
        co_return answer;
    }

    QStringList calls;
    OneShot<void> ended;
    ProcessResult answer;
};

// The Import list at the end of a classification pass, while kv converts a stereo file to mono.
// The conversion goes on without the list: the mono file takes the stereo file's place.
class ImportListScenario : public Scenario {
public:
    ImportListScenario() {
        context_.clock = &clock_;
        context_.systemInfo = &systemInfo_;
        test::wireImportNeeds(context_, standIns_);
        context_.errorPresenter = shown_;
        container_.overrideWith(
            dawServicesProvider,
            std::make_shared<DawServices>(DawServices{
                .clock = clock_,
                .processes = kv_,
                .makeLocalServer = [this](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                    return std::make_unique<LocalServerRepository>(localServer_.baseUrl(), clock_, bounds);
                },
                .executablePath = folder_.filePath(u"Kavrin"_s)}));
        container_.read(instrumentNotifierProvider)->setStereoMonoActive(true);
        kv_.answer = ProcessResult{0, u"Fake Stereo\nfile://"_s + monoPath() + u"\n"_s, {}};
        container_.read(fileProvider)->addFiles({ExtendedFile{u"kick_in.wav"_s, stereoPath()}});
        // The page the list is left for.
        navigator_.push(new QWidget);
        navigator_.resize(900, 600);
    }

    QWidget *startFlow() override {
        auto *list = new WaveForms(context_);
        pass_ = list->classification();
        navigator_.push(list);
        test::showForInput(navigator_);
        EXPECT_TRUE(test::spinUntil(
            [&] { return kv_.calls == QStringList{folder_.filePath(u"kv"_s)} && flow()->isConvertingToMono; }))
            << "kv converts the classified stereo file";
        return list;
    }
    void destroyScreen() override {
        const QPointer<QWidget> list = navigator_.top().widget;
        navigator_.pop();
        deleteQueued(list);
    }
    void endTheWait() override {
        kv_.ended.setValue();
        // The pass holds itself until its end.
        EXPECT_TRUE(test::spinUntil([&] { return pass_.expired(); }));
    }
    QStringList shownFailures() override { return shown_->shown; }
    void check() override {
        const auto &tracks = container_.read(instrumentNotifierProvider)->tracks;
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(fileDisplayPath(tracks.front()->file), monoPath());
        EXPECT_EQ(tracks.front()->originalFilePath, stereoPath());
        QStringList listed;
        for (const auto &file : container_.read(fileProvider)->files) {
            listed << fileDisplayPath(file);
        }
        EXPECT_EQ(listed, QStringList{monoPath()});
        EXPECT_FALSE(flow()->isConvertingToMono);
        EXPECT_FALSE(flow()->isClassifying);
    }

private:
    QString stereoPath() const { return folder_.filePath(u"kick_in.wav"_s); }
    QString monoPath() const { return folder_.filePath(u"mono/kick_in.wav"_s); }
    std::shared_ptr<ImportStateFlowNotifier> flow() { return container_.read(importStateFlowProvider); }

    QTemporaryDir folder_;
    // Classifies every file as a stereo kick, and answers each peaks request with one peak.
    test::StandinHttpServer localServer_{[](test::StandinHttpServer &, httplib::Server &http) {
        http.Get(".*", [](const httplib::Request &request, httplib::Response &response) {
            if (request.path == "/wave") {
                response.set_content(R"({"wave": [0.5]})", "application/json");
                return;
            }
            const nlohmann::json answer = {
                {"corrupted", false},
                {"info", {{"duration", 1.5}, {"channels", 2}, {"sample_rate", 48000}, {"bit_depth", 24},
                          {"is_silence", "False"}}},
                {"instrument", {"kick"}},
                {"category", {"drums"}},
                {"name", "Kick"}};
            response.set_content(answer.dump(), "application/json");
        });
    }};
    test::FakeClock clock_{test::FakeClock::Mode::manual};
    HeldConverter kv_;
    test::FakeProcessRunner serials_;
    SystemInfo systemInfo_{serials_, Paths{}};
    test::StandInServices standIns_;
    std::shared_ptr<test::RecordingErrorPresenter> shown_ = std::make_shared<test::RecordingErrorPresenter>();
    ProviderContainer container_{std::make_shared<MemoryPreferences>()};
    AppContext context_{container_};
    std::weak_ptr<TrackClassification> pass_;
    // Last, so the list goes before what it uses.
    Navigator navigator_{&context_.importNavigatorKey};
};

struct OwnedWorkCase {
    const char *name;
    std::function<std::unique_ptr<Scenario>()> make;
};

class OwnedWork : public ::testing::TestWithParam<OwnedWorkCase> {};

TEST_P(OwnedWork, AScreenGoneMidFlowIsNeverTouchedAgain) {
    const std::unique_ptr<Scenario> scenario = GetParam().make();
    const QPointer<QWidget> screen = scenario->startFlow();
    ASSERT_FALSE(screen.isNull());
    scenario->destroyScreen();
    ASSERT_TRUE(screen.isNull()) << "the screen was not destroyed";

    scenario->endTheWait();
    // Whatever the flow resumes into runs now.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    const QStringList failures = scenario->shownFailures();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u"; "_s).toStdString();
    scenario->check();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OwnedWork,
    ::testing::Values(
        OwnedWorkCase{"SettingsPageDuringASave",
                      [] { return std::make_unique<SettingsPageScenario>(SettingsPageScenario::Flow::save); }},
        OwnedWorkCase{"SettingsPageDuringAnOpen",
                      [] { return std::make_unique<SettingsPageScenario>(SettingsPageScenario::Flow::open); }},
        OwnedWorkCase{"RoutingPageDuringItsAutomaticDestinations",
                      [] { return std::make_unique<RoutingPageScenario>(); }},
        OwnedWorkCase{"SamplyDialogDuringItsProjectList",
                      [] { return std::make_unique<SamplyDialogScenario>(SamplyDialogScenario::Flow::projectList); }},
        OwnedWorkCase{"SamplyDialogDuringAProjectCreation",
                      [] { return std::make_unique<SamplyDialogScenario>(SamplyDialogScenario::Flow::creation); }},
        OwnedWorkCase{"SessionChooserDuringItsWaitForTheSession",
                      [] { return std::make_unique<SessionChooserScenario>(); }},
        OwnedWorkCase{"PrintingPageMidBounce", [] { return std::make_unique<PrintingPageScenario>(); }},
        OwnedWorkCase{"ImportListDuringConversion", [] { return std::make_unique<ImportListScenario>(); }},
        OwnedWorkCase{"ExportScreenDuringItsStartUp", [] { return std::make_unique<ExportStartUpScenario>(); }}),
    [](const ::testing::TestParamInfo<OwnedWorkCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace kavrin
