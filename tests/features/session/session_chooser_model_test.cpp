#include "features/session/internal/session_chooser_model.h"

#include "base/async/one_shot.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_clock.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "features/session/internal/session_flows.h"
#include "ptsl_sim.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "ui/shell/app_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::FakeClock;
using test::FakeProcessRunner;

QCoro::Task<> note(QStringList &steps, QString step) {
    steps << step;
    co_return;
}

// The local server's /session_name: no session until the ask numbered `namesFrom` (none: never).
class FakeLocalServer final : public LocalServerApi {
public:
    FakeLocalServer(int &asks, const std::optional<int> &namesFrom) : asks_(asks), namesFrom_(namesFrom) {}

    QCoro::Task<HttpResponse> get(const QString &path) override {
        EXPECT_EQ(path, u"/session_name"_s);
        const int ask = ++asks_;
        HttpResponse response{.status = 200};
        response.data = namesFrom_ && ask >= *namesFrom_
                            ? nlohmann::json{{"message", "Mix"},
                                             {"session_path", "/Projects/Mix.logicx"},
                                             {"sample_rate", 44100},
                                             {"bit_depth", 24}}
                            : nlohmann::json{{"message", nullptr}};
        response.body = QByteArray::fromStdString(response.data.dump());
        co_return response;
    }
    QCoro::Task<HttpResponse> post(const QString &, std::optional<nlohmann::json>, QueryParameters) override {
        throw StateError(u"The chooser posts nothing"_s);
    }

private:
    int &asks_;
    const std::optional<int> &namesFrom_;
};

// One chooser's model over fakes: Pro Tools runs but can't be reached over PTSL, Logic Pro shows
// no project window unless a case says so, `open` and every other script do nothing, and the
// local server answers as `namesFrom` says. What the model asks of the widgets is noted in
// `steps`: "pick", "close", "hide"/"show", "outputs", "timeout: <daw>", "page: <page>", and the
// app's own "focus".
struct ModelRig {
    explicit ModelRig(SessionChooserKind kind, std::function<void(FakeProcessRunner &)> firstRules = {},
                      FakeClock::Mode mode = FakeClock::Mode::immediate)
        : clock(mode) {
        if (firstRules) {
            firstRules(processes);
        }
        processes.on(u"pgrep"_s, QStringList{u"Pro Tools"_s}).result = {.stdOut = u"4242\n"_s};
        processes.on(u"pgrep"_s).result = {.exitCode = 1};
        processes.onContaining(u"osascript"_s, u"kavrin:logicWindowTitle"_s).result = noWindow();
        processes.on(u"osascript"_s);
        processes.on(u"open"_s);
        services = std::make_shared<DawServices>(DawServices{
            .clock = clock,
            .processes = processes,
            .ptslAddress = test::unusedLoopbackAddress(),
        });
        services->makeLocalServer = [this](HttpBounds) -> std::unique_ptr<LocalServerApi> {
            return std::make_unique<FakeLocalServer>(asks, namesFrom);
        };
        providers.overrideWith(dawServicesProvider, services);
        context.clock = &clock;
        context.fileDialogs = &files;
        context.errorPresenter = shown;
        context.sessions.focusZelta = [this] { return note(steps, u"focus"_s); };
        standIns.wire(context);
        model = SessionChooserModel::create(sessionNeeds(context), kind);
        SessionChooserModel *chooser = model.get();
        model->setScreen({
            .dialog = {
                .close =
                    [this, chooser] {
                        steps << u"close"_s;
                        chooser->chooserClosed();
                    },
                .setShown = [this](bool shown) { steps << (shown ? u"show"_s : u"hide"_s); },
                .pickSession =
                    [this](QStringList extensions) {
                        steps << u"pick"_s;
                        return files.openFile(nullptr, std::move(extensions));
                    },
                .readOutputs = [this] { return note(steps, u"outputs"_s); },
            },
            .showTimeout = [this](QString dawName) { return note(steps, u"timeout: "_s + dawName); },
            .pushPage =
                [this](ChooserPage page) {
                    steps << (page == ChooserPage::printing ? u"page: printing"_s : u"page: import queue"_s);
                    return waitForPage();
                },
        });
    }
    ModelRig(const ModelRig &) = delete;
    ModelRig &operator=(const ModelRig &) = delete;

    static ProcessResult noWindow() { return {.exitCode = 1, .stdErr = u"execution error: no window (-1719)\n"_s}; }
    static ProcessResult window(const QString &project) { return {.stdErr = project + u" - Tracks\n"_s}; }

    // A page stays until the test lets it leave; without one held it leaves at once.
    QCoro::Task<> waitForPage() {
        if (pageShown) {
            co_await pageShown->wait();
        }
    }

    std::shared_ptr<SessionInfoNotifier> session() { return providers.read(sessionInfoProvider); }
    std::shared_ptr<UtilityStates> utility() { return providers.read(utilityStatesProvider); }
    int callsOf(const QString &program) const {
        return int(std::count_if(processes.calls().begin(), processes.calls().end(),
                                 [&](const ProcessRequest &call) { return call.program == program; }));
    }

    FakeClock clock;
    FakeProcessRunner processes;
    std::shared_ptr<DawServices> services;
    int asks = 0;
    std::optional<int> namesFrom;
    test::FakeFileDialogs files;
    std::shared_ptr<test::RecordingErrorPresenter> shown = std::make_shared<test::RecordingErrorPresenter>();
    QStringList steps;
    std::optional<OneShot<void>> pageShown;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    test::StandInServices standIns;
    AppContext context{providers};
    std::shared_ptr<SessionChooserModel> model;
};

// Each tile's work to its end on the fakes: what the chooser was asked, in order, and what the
// stores hold after it. The limits pass on the fake clock.
TEST(SessionChooserModel, EachTileEndsInTheStoresTheChooserClosedOrTheTimeOut) {
    using K = SessionChooserKind;
    using A = ChooserAction;
    const auto logicShows = [](int afterLooks, QString project) {
        return [=](FakeProcessRunner &processes) {
            if (afterLooks > 0) {
                FakeProcessRunner::Rule &none = processes.onContaining(u"osascript"_s, u"kavrin:logicWindowTitle"_s);
                none.result = ModelRig::noWindow();
                none.times = afterLooks;
            }
            processes.onContaining(u"osascript"_s, u"kavrin:logicWindowTitle"_s).result = ModelRig::window(project);
        };
    };
    const struct {
        const char *name;
        K kind;
        A action;
        std::function<void(FakeProcessRunner &)> rules;
        std::optional<QString> picked;
        std::optional<int> namesFrom;
        bool protoolsSet;
        QStringList steps;
        QString sessionName;
        int asks;
    } cases[] = {
        {"the session kept", K::proTools, A::current, {}, {}, {}, true, {u"close"_s}, u"Stored"_s, 0},
        {"the Logic Pro project taken", K::all, A::currentLogicPro, logicShows(0, u"Mix"_s), {}, {}, true,
         {u"close"_s}, u"Mix"_s, 0},
        {"open: the local server names it at its third ask", K::proToolsBatch, A::open, {}, u"/Projects/Mix.logicx"_s,
         3, true, {u"pick"_s, u"focus"_s, u"close"_s}, u"Mix"_s, 3},
        {"open: the local server names none in 45 s", K::proTools, A::open, {}, u"/Projects/Mix.logicx"_s, {}, true,
         {u"pick"_s, u"focus"_s, u"close"_s, u"timeout: Pro Tools"_s}, u"Stored"_s, 23},
        {"open: none in 45 s, Logic Pro installed", K::proToolsBatch, A::open, {}, u"/Projects/Mix.logicx"_s, {},
         false, {u"pick"_s, u"focus"_s, u"close"_s, u"timeout: Logic Pro"_s}, u"Stored"_s, 23},
        {"open cancelled in the Pro Tools chooser", K::proTools, A::open, {}, {}, {}, true, {u"pick"_s}, u"Stored"_s,
         0},
        {"open cancelled in the general chooser", K::all, A::open, {}, {}, {}, true, {u"pick"_s, u"focus"_s},
         u"Stored"_s, 0},
        {"open a project in the Logic Pro chooser", K::logicPro, A::open, logicShows(2, u"Song"_s),
         u"/Projects/Song.logicx"_s, {}, true, {u"pick"_s, u"close"_s, u"focus"_s}, u"Song"_s, 0},
        {"create Pro Tools: no new session in 45 s", K::proTools, A::createProTools, {}, {}, {}, true,
         {u"close"_s, u"timeout: Pro Tools"_s}, u"Stored"_s, 0},
        {"create Logic Pro: no window in 45 s", K::proToolsBatchImport, A::createLogicPro, {}, {}, {}, true,
         {u"close"_s, u"timeout: Logic Pro"_s}, u"@@@LOGICCLOSED@@@"_s, 0},
        {"create Logic Pro: its window shows in time", K::proToolsBatchImport, A::createLogicPro,
         logicShows(0, u"Untitled"_s), {}, {}, true, {u"focus"_s, u"close"_s}, u"Stored"_s, 0},
        {"create Logic Pro without a limit", K::logicPro, A::createLogicPro, logicShows(2, u"Untitled"_s), {}, {},
         true, {u"focus"_s, u"close"_s}, u"Untitled"_s, 0},
        {"the import queue's page", K::proToolsBatchImport, A::importQueue, {}, {}, {}, true,
         {u"page: import queue"_s, u"hide"_s, u"show"_s}, u"Stored"_s, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig(c.kind, c.rules);
        rig.session()->setSessionName(u"Stored"_s);
        rig.utility()->setProtoolsSet(c.protoolsSet);
        rig.utility()->setCurrentDaw(c.kind == K::proToolsBatchImport ? RunningDaw::logic : RunningDaw::proTools);
        rig.namesFrom = c.namesFrom;
        rig.files.answers.push_back(c.picked ? std::optional<QStringList>(QStringList{*c.picked}) : std::nullopt);

        test::runTask(rig.model->run(c.action));
        EXPECT_EQ(rig.steps, c.steps);
        EXPECT_EQ(rig.session()->sessionName, c.sessionName);
        EXPECT_FALSE(rig.session()->loading) << "no flag is left up";
        EXPECT_EQ(rig.asks, c.asks);
        EXPECT_EQ(rig.model->isOpen(), !c.steps.contains(u"close"_s));
        EXPECT_EQ(rig.callsOf(u"open"_s) > 0, c.picked.has_value() || c.action == A::createLogicPro);
        EXPECT_TRUE(rig.shown->shown.isEmpty());
    }
}

// "Current Logic Pro session" names the DAW the app works with; "Current Pro Tools session"
// would wait for PTSL, which the other suites play.
TEST(SessionChooserModel, TakingTheLogicProProjectMakesLogicProTheCurrentDaw) {
    ModelRig rig(SessionChooserKind::all, [](FakeProcessRunner &processes) {
        processes.onContaining(u"osascript"_s, u"kavrin:logicWindowTitle"_s).result = ModelRig::window(u"Mix"_s);
    });
    test::runTask(rig.model->readFacts());
    QStringList labels;
    for (const ChooserTile &tile : rig.model->tiles()) {
        labels << tile.label;
    }
    EXPECT_EQ(labels.front(), u"Current Logic Pro session: Mix"_s);
    test::runTask(rig.model->run(ChooserAction::currentLogicPro));
    EXPECT_EQ(rig.utility()->currentDaw, Daw::logicpro);
}

// A Pro Tools session opened from the no-DAW chooser is read beside the opening for 45 s; Pro Tools
// never shows it here, so the read gives up and the loading flag comes down, long after the tile's
// own work ended.
TEST(SessionChooserModel, TheSessionReadBesideTheOpeningRunsOnAndGivesUpAt45Seconds) {
    ModelRig rig(SessionChooserKind::none, {}, FakeClock::Mode::manual);
    rig.files.answers.push_back(QStringList{u"/Sessions/Gone/Gone.ptx"_s});
    test::runTask(rig.model->run(ChooserAction::open));
    EXPECT_EQ(rig.steps, (QStringList{u"pick"_s, u"close"_s, u"focus"_s}));
    EXPECT_TRUE(rig.session()->loading);
    ASSERT_EQ(*rig.model->work().lock(), 1) << "the side read is the model's";
    const std::weak_ptr<const int> work = rig.model->work();
    ASSERT_TRUE(test::spinUntil([&] {
        if (const auto due = rig.clock.nextDueIn()) {
            rig.clock.advance(*due);
        }
        return !rig.session()->loading;
    }));
    EXPECT_TRUE(test::spinUntil([&] { return *work.lock() == 0; }));
    EXPECT_EQ(rig.steps, (QStringList{u"pick"_s, u"close"_s, u"focus"_s, u"focus"_s}))
        << "no outputs read for a chooser that closed, the app to the front";
    EXPECT_EQ(rig.session()->sessionName, u""_s);
}

// "Print queue" queues the session and keeps busy up while the printing page is on top, the
// chooser out of sight; once the page left the chooser shows again and busy is down. Without a
// window to show the page in, busy comes down at once and the failure is only logged.
TEST(SessionChooserModel, PrintQueueHoldsBusyWhileThePrintingPageIsOnTop) {
    {
        SCOPED_TRACE("the page shown");
        ModelRig rig(SessionChooserKind::proToolsBatch);
        rig.session()->setSessionPath(u"/Sessions/Song/Song.ptx"_s);
        rig.pageShown.emplace();
        rig.model->tap(ChooserAction::printQueue);
        EXPECT_EQ(rig.steps, (QStringList{u"page: printing"_s, u"hide"_s}));
        EXPECT_TRUE(rig.utility()->busy);
        ASSERT_EQ(rig.providers.read(exportSessionStateProvider)->sessions.size(), 1u);
        rig.pageShown->setValue();
        ASSERT_TRUE(test::spinUntil([&] { return !rig.utility()->busy; }));
        EXPECT_EQ(rig.steps, (QStringList{u"page: printing"_s, u"hide"_s, u"show"_s}));
        EXPECT_TRUE(rig.model->isOpen());
        EXPECT_TRUE(rig.shown->shown.isEmpty());
    }
    {
        SCOPED_TRACE("no window for the page");
        ModelRig rig(SessionChooserKind::proToolsBatch);
        SessionChooserScreen screen;
        screen.dialog.setShown = [&](bool shown) { rig.steps << (shown ? u"show"_s : u"hide"_s); };
        rig.model->setScreen(std::move(screen));
        test::runTask(rig.model->run(ChooserAction::printQueue));
        EXPECT_FALSE(rig.utility()->busy);
        EXPECT_TRUE(rig.steps.isEmpty()) << "the chooser never left";
        EXPECT_TRUE(rig.shown->shown.isEmpty());
    }
}

// The user closes the chooser while "Open existing session" waits for the local server: the work
// goes on without the chooser and holds the model until it ends; it asks nothing more of the
// closed chooser, and its time-out still shows over the window.
TEST(SessionChooserModel, ATilesWorkOutlivesTheChooserAndThenLetsTheModelGo) {
    const struct {
        const char *name;
        std::optional<int> namesFrom;
        QString stored;
        QStringList stepsAfterClosing;
    } cases[] = {
        {"the session named after the chooser closed", 3, u"Mix"_s, {u"focus"_s}},
        {"no session in 45 s", {}, u"Stored"_s, {u"focus"_s, u"timeout: Pro Tools"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig(SessionChooserKind::proTools, {}, FakeClock::Mode::manual);
        rig.session()->setSessionName(u"Stored"_s);
        rig.namesFrom = c.namesFrom;
        rig.files.answers.push_back(QStringList{u"/Projects/Mix.logicx"_s});
        rig.model->tap(ChooserAction::open);
        ASSERT_TRUE(test::spinUntil([&] { return rig.asks == 1 && rig.clock.nextDueIn() == kProToolsRetry; }));

        // As the dialog's close button does; the dialog then lets go of its model.
        rig.model->chooserClosed();
        rig.steps.clear();
        const std::weak_ptr<SessionChooserModel> model = rig.model;
        const std::weak_ptr<const int> work = rig.model->work();
        rig.model.reset();
        ASSERT_FALSE(model.expired()) << "the running work holds the model";

        ASSERT_TRUE(test::spinUntil([&] {
            if (const auto due = rig.clock.nextDueIn()) {
                rig.clock.advance(*due);
            }
            return model.expired();
        }));
        // The count goes with the last frame that held it; while one still does, it counts none.
        if (const auto left = work.lock()) {
            EXPECT_EQ(*left, 0);
        }
        EXPECT_EQ(rig.steps, c.stepsAfterClosing);
        EXPECT_EQ(rig.session()->sessionName, c.stored);
        EXPECT_TRUE(rig.shown->shown.isEmpty());
    }
}

// A tile's work that fails is told to the user as the app tells a failure.
TEST(SessionChooserModel, AFailedTileIsShownToTheUser) {
    ModelRig rig(SessionChooserKind::proTools);
    rig.services->makeLocalServer = nullptr;
    rig.files.answers.push_back(QStringList{u"/Sessions/Song/Song.ptx"_s});
    rig.model->tap(ChooserAction::open);
    ASSERT_TRUE(test::spinUntil([&] { return !rig.shown->shown.isEmpty(); }));
    EXPECT_EQ(rig.shown->shown, QStringList{u"The local server is not available in this run"_s});
    EXPECT_TRUE(rig.model->isOpen()) << "the chooser stays for another try";
    EXPECT_EQ(rig.callsOf(u"open"_s), 0);
}

} // namespace
} // namespace kavrin
