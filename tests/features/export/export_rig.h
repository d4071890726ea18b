#pragma once

#include "engines/daw/automations/automations.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "popup_calls.h"
#include "features/export/export_main.h"
#include "recording_error_presenter.h"
#include "recording_global_hotkeys.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "widget_harness.h"

#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace kavrin::test {

// The DAW's selection as Automations reads it: each call takes the next answer (the last one
// stays); a call with no answer left fails as a DAW that doesn't answer.
class ScriptedAutomations final : public Automations {
public:
    explicit ScriptedAutomations(std::shared_ptr<std::deque<std::vector<TrackModel>>> answers, int *calls)
        : answers_(std::move(answers)), calls_(calls) {}

    QCoro::Task<std::vector<TrackModel>> getSelectedTracks() override {
        ++*calls_;
        if (answers_->empty()) {
            throw Failure(QStringLiteral("The DAW did not answer"));
        }
        std::vector<TrackModel> answer = answers_->front();
        if (answers_->size() > 1) {
            answers_->pop_front();
        }
        co_return answer;
    }
    QCoro::Task<PrintResult> bounceMix(const PrintJob &, CancellationToken) override {
        throw Failure(QStringLiteral("No bounce here"));
    }

private:
    std::shared_ptr<std::deque<std::vector<TrackModel>>> answers_;
    int *calls_;
};

inline TrackModel track(const QString &name, TrackType type = TrackType::audio) {
    TrackModel::Args args;
    args.name = name;
    args.type = type;
    args.selected = true;
    return TrackModel(args);
}

// The Export screen's world: preferences in a file of their own, the DAW's processes answered by a
// fake runner (every osascript succeeds silently unless a test says otherwise), time on a manual
// fake clock, system-wide hot keys, notifications and shown failures recorded, the DAW's selection
// scripted and the Logic project read counted.
struct ExportRig {
    explicit ExportRig(QString ptslAddress = QStringLiteral("127.0.0.1:9")) {
        container.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{.clock = clock,
                                                                         .processes = processes,
                                                                         .ptslAddress = std::move(ptslAddress),
                                                                         .applications = folder.path()}));
        context.clock = &clock;
        context.analytics = &analytics;
        context.manager = &manager;
        context.globalHotkeys = &hotkeys;
        context.notifications = &notifications;
        context.errorPresenter = presenter;
        context.automations = [this] { return std::make_unique<ScriptedAutomations>(selection, &selectionReads); };
        context.sessions.getLogicProjectPath = [this]() -> QCoro::Task<> {
            ++logicProjectReads;
            co_return;
        };
        context.screens.sessionDialogNone = [this](QWidget *, AppContext &) { choosers << QStringLiteral("none"); };
        navigator.resize(1000, 700);
    }

    // The DAWs as detection left them.
    void daws(std::optional<RunningDaw> daw, Daw currentDaw) {
        const auto utility = container.read(utilityStatesProvider);
        utility->daw = daw;
        utility->currentDaw = currentDaw;
    }

    // A fresh screen (or a recall) as the navigator's only page, shown, its start-up ended.
    ExportMain *open(std::shared_ptr<ExportDataModel> data = {}, std::optional<std::vector<RouteOutput>> routes = {}) {
        answerEveryScript();
        auto *screen = new ExportMain(context, std::move(data), false, std::move(routes));
        if (navigator.depth() == 0) {
            navigator.push(screen);
            showForInput(navigator);
        } else {
            navigator.replaceAll(screen);
        }
        EXPECT_TRUE(spinUntil([&] { return screen->isReady(); }));
        return screen;
    }

    // Every osascript succeeds silently and pgrep finds no Logic Pro; a test's own rules, added
    // before, win.
    void answerEveryScript() {
        if (!everyScriptAnswered) {
            processes.on(QStringLiteral("osascript")).result = ProcessResult{0, {}, {}};
            processes.on(QStringLiteral("pgrep")).result = ProcessResult{1, {}, {}};
            everyScriptAnswered = true;
        }
    }

    std::shared_ptr<ExportDataModel> model() { return container.read(exportProvider); }

    QTemporaryDir folder;
    std::shared_ptr<SettingsPreferences> preferences =
        std::make_shared<SettingsPreferences>(folder.filePath(QStringLiteral("preferences.ini")));
    ProviderContainer container{preferences};
    AppContext context{container};
    FakeClock clock{FakeClock::Mode::manual};
    FakeProcessRunner processes;
    RecordingGlobalHotkeys hotkeys;
    RecordingNotifications notifications;
    std::shared_ptr<RecordingErrorPresenter> presenter = std::make_shared<RecordingErrorPresenter>();
    // Neither is reached: the analytics event waits 5 s on the manual clock, the manager's port is shut.
    PostHogClient analytics{PostHogOptions{.host = QStringLiteral("http://127.0.0.1:9"), .apiKey = QStringLiteral("k")},
                            clock};
    ManagerClient manager{QStringLiteral("http://127.0.0.1:9"), clock};
    std::shared_ptr<std::deque<std::vector<TrackModel>>> selection =
        std::make_shared<std::deque<std::vector<TrackModel>>>();
    int selectionReads = 0;
    int logicProjectReads = 0;
    QStringList choosers;
    bool everyScriptAnswered = false;
    // Last, so the screen goes before what it uses.
    Navigator navigator{&context.exportNavigatorKey};
    // Ends what a test started before the screen goes.
    PopupCalls calls;
};

} // namespace kavrin::test
