#pragma once

#include "base/async/detached.h"
#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_file_dialogs.h"
#include "fake_tools.h"
#include "features/session/session_dialogs.h"
#include "popup_calls.h"
#include "ptsl_sim.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "short_waits_clock.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/shell/placeholder_page.h"
#include "ui/theme/zelta_tile.h"
#include "widget_harness.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <vector>

namespace kavrin::test {

// A window with the root navigator and a page that opens choosers, over the stand-ins: ptsl-sim
// as Pro Tools (its inbox plays what the user does there), fake-osascript and its kin on PATH,
// and a file dialog that answers as scripted. Waits of up to `passAtOnce` (2 s unless told) pass
// at once and are noted; longer ones (the connection limits) wait on `longWaits`, which only the
// test moves on. The app's own focus and output reads are noted as steps.
struct ChooserRig {
    explicit ChooserRig(const nlohmann::ordered_json &simDocument = nlohmann::ordered_json::object(),
                        QString ptslAddress = {}, std::chrono::milliseconds passAtOnce = std::chrono::seconds(2))
        : sim(simDocument),
          processes(tools.processEnvironment()),
          clock(passAtOnce, [this](std::chrono::milliseconds wait) { waits.push_back(wait); }, &longWaits) {
        services = std::make_shared<DawServices>(DawServices{
            .clock = clock,
            .processes = processes,
            .ptslAddress = ptslAddress.isEmpty() ? sim.address() : ptslAddress,
        });
        services->makeLocalServer = [this](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
            return std::make_unique<LocalServerRepository>(localServerUrl, clock, bounds);
        };
        providers.overrideWith(dawServicesProvider, services);
        context.clock = &clock;
        // What the screens it opens through their factories use besides.
        standIns.wire(context);
        context.fileDialogs = &files;
        context.errorPresenter = shown;
        context.sessions.focusZelta = [this]() -> QCoro::Task<> {
            steps.push_back(QStringLiteral("focus"));
            co_return;
        };
        context.screens.exportedPrints = [](AppContext &, bool) -> QWidget * {
            return new PlaceholderPage(QStringLiteral("ExportedPrints"));
        };
        context.getOutputs = [this](QWidget *) -> QCoro::Task<> {
            steps.push_back(QStringLiteral("outputs"));
            co_return;
        };
        window.resize(900, 600);
        root->push(caller);
        setRules(nlohmann::json::array());
    }

    // The rules of the far ends, after those every rig has: Pro Tools runs (pgrep), Logic Pro has
    // no project window, every other script does nothing.
    void setRules(const nlohmann::json &first, bool proToolsRuns = true) {
        nlohmann::json rules = first;
        rules.push_back({{"tool", "pgrep"}, {"regex", "^Pro Tools$"}, {"stdout", proToolsRuns ? "4242\n" : ""},
                         {"exitCode", proToolsRuns ? 0 : 1}});
        rules.push_back({{"tool", "pgrep"}, {"exitCode", 1}});
        rules.push_back({{"tool", "osascript"}, {"contains", "kavrin:logicWindowTitle"},
                         {"stderr", "execution error: no window (-1719)\n"}, {"exitCode", 1}});
        rules.push_back({{"tool", "osascript"}});
        rules.push_back({{"tool", "open"}});
        tools.setRules({{"rules", rules}});
    }

    // A rule that makes a call of `tool` whose arguments contain `contains` do `action` in
    // Pro Tools ({"open": path} or {"new": {...}}).
    nlohmann::json userActionRule(const std::string &tool, const std::string &contains,
                                  const nlohmann::json &action) const {
        return {{"tool", tool}, {"contains", contains},
                {"append", {{"file", inbox().toStdString()}, {"line", action.dump()}}}};
    }

    QString inbox() const { return sim.inbox(); }

    ChooserRig(const ChooserRig &) = delete;
    ChooserRig &operator=(const ChooserRig &) = delete;

    using Chooser = QCoro::Task<> (*)(QWidget *, SessionNeeds);
    // Starts a chooser from `over` (a caller that is gone passes null), noting when its future
    // completes.
    void openFrom(Chooser chooser, QWidget *over) { calls.start(chooser(over, sessionNeeds(context))); }
    bool closed() const { return calls.finished(); }
    void open(Chooser chooser) {
        show();
        openFrom(chooser, caller);
    }
    void show() { showForInput(window); }

    SessionChooserDialog *chooser() const { return window.findChild<SessionChooserDialog *>(); }

    // The tile whose label starts with `label`; null when none shows.
    ZeltaTile *tile(const QString &label) const {
        if (chooser() == nullptr) {
            return nullptr;
        }
        for (ZeltaTile *shown : chooser()->tiles()) {
            if (shown->title().startsWith(label)) {
                return shown;
            }
        }
        return nullptr;
    }
    QStringList tileLabels() const {
        QStringList labels;
        if (chooser() != nullptr) {
            for (ZeltaTile *shown : chooser()->tiles()) {
                labels << shown->title();
            }
        }
        return labels;
    }
    // A click on the tile, as a user gives it.
    void tap(const QString &label) const {
        ZeltaTile *target = tile(label);
        ASSERT_NE(target, nullptr) << label.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rowRect().center());
    }
    // Waits until the chooser is up, as the reads before it may take a while.
    bool waitForChooser() const {
        return spinUntil([this] { return chooser() != nullptr && chooser()->isVisible(); }) &&
               QTest::qWaitForWindowExposed(chooser());
    }

    // The time-out dialog's title while one shows on top.
    QString timeoutTitle() const {
        QWidget *top = root->top().widget;
        if (top == nullptr || qobject_cast<SessionChooserDialog *>(top) != nullptr) {
            return {};
        }
        const auto *title = top->findChild<QLabel *>(QStringLiteral("title"));
        return title != nullptr ? title->text() : QString();
    }

    std::vector<QStringList> callsOf(const QString &tool) const {
        std::vector<QStringList> found;
        for (const auto &call : tools.calls()) {
            if (call.tool == tool) {
                found.push_back(call.args);
            }
        }
        return found;
    }

    std::shared_ptr<SessionInfoNotifier> session() { return providers.read(sessionInfoProvider); }
    std::shared_ptr<UtilityStates> utility() { return providers.read(utilityStatesProvider); }

    QTemporaryDir folder;
    InstalledTheme theme;
    PtslSim sim;
    FakeTools tools;
    test::StandInProcesses processes;
    std::vector<std::chrono::milliseconds> waits;
    FakeClock longWaits{FakeClock::Mode::manual};
    ShortWaitsClock clock;
    // Where nothing listens unless a test starts the local server and names it here.
    CompanionAddress localServerUrl = QStringLiteral("http://") + unusedLoopbackAddress();
    std::shared_ptr<DawServices> services;
    FakeFileDialogs files;
    std::shared_ptr<RecordingErrorPresenter> shown = std::make_shared<RecordingErrorPresenter>();
    QStringList steps;
    StandInServices standIns;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};
    QWidget window;
    Navigator *root = new Navigator(&context.navigatorKey, &window);
    QWidget *caller = new QWidget;
    // A chooser or dialog left open is closed, and its caller let run, while the rig still stands.
    PopupCalls calls;
};

} // namespace kavrin::test
