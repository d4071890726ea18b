#pragma once

#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "fake_clock.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "file_drop.h"
#include "features/import/home.h"
#include "import_screen_wiring.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "widget_harness.h"

#include <QTemporaryDir>

#include <memory>

namespace kavrin::test {

// The named child of that type while it is on screen; a layer on its way out is hidden first.
template <typename T>
T *shownChild(QWidget *parent, const QString &name = {}) {
    for (T *child : parent->findChildren<T *>(name)) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

// The Import screen on the import navigator, over preferences in a settings file of its own, with
// the DAWs answered by a fake process runner (none runs unless a test says so) and time on a
// manual fake clock. The session choosers are recorded instead of opened.
struct HomeRig {
    explicit HomeRig(int localServerPort) {
        wireImportScreens(container, context,
                          {.clock = clock,
                           .processes = processes,
                           .applications = folder.path(),
                           .localServerPort = localServerPort,
                           .dialogs = dialogs,
                           .analytics = analytics,
                           .manager = manager,
                           .standIns = standIns,
                           .choosers = choosers});
        // A fresh Import screen is this feature's own, not a stand-in.
        context.screens.home = [](AppContext &context, bool needImportDialog) -> QWidget * {
            return new Home(context, needImportDialog);
        };
        navigator.resize(900, 700);
    }

    // Which DAWs pgrep finds; none unless a test calls this before open().
    void runningDaws(bool proTools, bool logic) {
        const auto pids = [](bool running) {
            return running ? ProcessResult{0, QStringLiteral("4242\n"), {}} : ProcessResult{1, {}, {}};
        };
        processes.on(QStringLiteral("pgrep"), QStringList{QStringLiteral("Pro Tools")}).result = pids(proTools);
        processes.on(QStringLiteral("pgrep"), QStringList{QStringLiteral("Logic Pro")}).result = pids(logic);
        processes.on(QStringLiteral("pgrep")).result = ProcessResult{1, {}, {}};
        dawsSet = true;
    }

    // The screen as the navigator's first page, shown.
    Home *open(bool needImportDialog = false) {
        if (!dawsSet) {
            runningDaws(false, false);
        }
        auto *home = new Home(context, needImportDialog);
        navigator.push(home);
        showForInput(navigator);
        return home;
    }

    QWidget *dropZone(Home *home) const { return home->findChild<QWidget *>(QStringLiteral("dropZone")); }

    // Drags the paths over the drop zone and lets go, as the platform delivers a drop.
    void dragAndDrop(Home *home, const QStringList &paths) const {
        EXPECT_TRUE(dropFiles(dropZone(home), paths, [home] { EXPECT_TRUE(home->isDragging()); }));
        EXPECT_FALSE(home->isDragging());
    }

    QTemporaryDir folder;
    std::shared_ptr<SettingsPreferences> preferences =
        std::make_shared<SettingsPreferences>(folder.filePath(QStringLiteral("preferences.ini")));
    ProviderContainer container{preferences};
    AppContext context{container};
    FakeClock clock{FakeClock::Mode::manual};
    FakeProcessRunner processes;
    FakeFileDialogs dialogs;
    // Neither is reached: the screen's notices wait 5 s on the manual clock first.
    PostHogClient analytics{PostHogOptions{.host = QStringLiteral("http://127.0.0.1:9"), .apiKey = QStringLiteral("k")},
                            clock};
    ManagerClient manager{QStringLiteral("http://127.0.0.1:9"), clock};
    // The rest of what the Import page uses, for the fresh pages it makes through its factory.
    StandInServices standIns;
    QStringList choosers;
    bool dawsSet = false;
    // Last, so the screen goes before what it uses.
    Navigator navigator{&context.importNavigatorKey};
};

} // namespace kavrin::test
