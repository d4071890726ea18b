#pragma once

// The Import screen as a road meets it, and the programs it runs: the set-up every Import road
// shares, so that a road says only what is its own.

#include "../features/import/real_converter.h"
#include "app/app_screens.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/protools/pro_tools_import_engine.h"
#include "engines/repositories/local_server_api_provider.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "features/import/home.h"
#include "features/kit/home_preferences.h"
#include "features/kit/session_import_builder.h"
#include "local_server_child.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/stop_flag.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <QTest>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

namespace kavrin::e2e {

// The Pro Tools engine over the workspace's job, under the import's Stop, the names going into the
// list as the engine tells them (as the import page puts them); what failed.
inline std::vector<ImportFailure> importWorkspace(ProviderContainer &providers,
                                                  std::shared_ptr<PTSLRepository> repository,
                                                  std::shared_ptr<RoutingFolders> folders) {
    const auto store = providers.read(instrumentNotifierProvider);
    const StopFromFlag stop(providers.read(importStopRequestedProvider));
    const ImportReportSink told = [&](const ImportReport &part) {
        for (const auto &track : applyImportRenames(part, store->tracks)) {
            store->updateInstrument(track);
        }
    };
    return test::runTask(createCommandBatch(workspaceImportJob(providers),
                                            {std::move(repository), std::move(folders), stop.token(), told}),
                         std::chrono::seconds(60))
        .failures;
}

// fake-osascript's answers for a healthy Pro Tools; a road puts its own rules before them.
inline nlohmann::ordered_json healthyRules() {
    std::ifstream in(KAVRIN_STANDINS_DIR "/fake_osascript/pro-tools.json");
    return nlohmann::ordered_json::parse(in);
}

// The text button labelled `label` that is on screen under `root` and takes a press.
inline ZeltaTextButton *pressable(QWidget *root, const QString &label) {
    for (ZeltaTextButton *candidate : root->findChildren<ZeltaTextButton *>()) {
        if (candidate->isVisible() && candidate->label() == label && candidate->isActionable()) {
            return candidate;
        }
    }
    return nullptr;
}

// Presses it once the screen offers it (a bar is rebuilt on the turn after its store changes).
inline void press(QWidget *root, const QString &label) {
    ASSERT_TRUE(test::spinUntil([&] { return pressable(root, label) != nullptr; })) << label.toStdString();
    QTest::mouseClick(pressable(root, label), Qt::LeftButton);
}

// kv for real (the one beside the app); every other program goes to `others`.
class ConverterAndOthers final : public ProcessRunner {
public:
    ConverterAndOthers(ProcessRunner &converter, ProcessRunner &others) : converter_(converter), others_(others) {}

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        if (QFileInfo(request.program).fileName() == QStringLiteral("kv")) {
            co_return co_await converter_.run(std::move(request));
        }
        co_return co_await others_.run(std::move(request));
    }

private:
    ProcessRunner &converter_;
    ProcessRunner &others_;
};

// No DAW runs: pgrep finds nothing, and nothing else is expected.
class NoDawRunning final : public ProcessRunner {
public:
    NoDawRunning() { fake_.on(QStringLiteral("pgrep")).result = ProcessResult{1, {}, {}}; }

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        co_return co_await fake_.run(std::move(request));
    }

private:
    test::FakeProcessRunner fake_;
};

// What a road's Import screen runs on; the road owns all of it, and it outlives the screen.
struct ImportScreenParts {
    // The DAW services' clock.
    Clock &clock;
    // The screen's own: its settle waits, its clients and its reads of the local server.
    Clock &screenClock;
    ProcessRunner &processes;
    const test::LocalServerChild &localServer;
    // The road's folder: the preferences file, and the DAWs installed under Applications.
    QString folder;
    // Where the analytics go: by default nowhere anyone answers.
    QString analyticsHost = QStringLiteral("http://127.0.0.1:9");
    // Pro Tools' address where the road has one (ptsl-sim); none: no Pro Tools to reach.
    QString ptslAddress = {};
    // The DAW services on the local server's real port and the screen's local-server client on
    // screenClock, as the app's start-up makes them. Only for a road whose clocks outlive every
    // request it leaves in flight: a road that ends mid-request would leave the reply waiting on
    // a clock that is gone.
    bool appLocalServerClients = false;
};

// The Import screen as the app shows it: its stores over the preferences file of a user who has
// set up, the DAW services on the road's programs and local server, the app's context and
// screens, and a navigator holding Home. A session chooser is counted, never shown. Made in two
// steps, so that a road can set its stand-ins' rules and complete the context before Home starts.
class ImportScreenRig {
public:
    explicit ImportScreenRig(const ImportScreenParts &parts)
        : folder_(parts.folder),
          analytics(PostHogOptions{.host = parts.analyticsHost, .apiKey = QStringLiteral("k")}, parts.screenClock),
          manager(QStringLiteral("http://127.0.0.1:9"), parts.screenClock) {
        auto preferences = std::make_shared<SettingsPreferences>(preferencesFile());
        preferences->setValue(QString::fromLatin1(homePreferenceKey::isPreferencesSet), true);
        providers = std::make_unique<ProviderContainer>(preferences);
        const CompanionAddress serverUrl = parts.localServer.address();
        Clock *clock = &parts.clock;
        providers->overrideWith(dawServicesProvider,
                                std::make_shared<DawServices>(DawServices{
                                    .clock = parts.clock,
                                    .processes = parts.processes,
                                    .ptslAddress = parts.ptslAddress,
                                    .applications = applications(),
                                    .localServerPort = parts.appLocalServerClients ? parts.localServer.port()
                                                                                   : Endpoints::kDefaultLocalServerPort,
                                    .makeLocalServer = [serverUrl, clock](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                                        return std::make_unique<LocalServerRepository>(serverUrl, *clock, bounds);
                                    },
                                    .executablePath = test::appPathBesideConverter()}));
        if (parts.appLocalServerClients) {
            providers->overrideWith<LocalServerApi>(localServerApiProvider,
                                                    std::make_shared<LocalServerRepository>(serverUrl, parts.screenClock));
        }
        context = std::make_unique<AppContext>(*providers);
        context->endpoints.localServerPort = parts.localServer.port();
        context->endpoints.secretFile = serverUrl.secretFile;
        context->endpoints.companionSecret = serverUrl.secret;
        if (!parts.ptslAddress.isEmpty()) {
            context->endpoints.ptslAddress = parts.ptslAddress;
        }
        context->clock = &parts.screenClock;
        context->fileDialogs = &dialogs;
        context->analytics = &analytics;
        context->manager = &manager;
        context->screens = appScreens();
        for (auto *slot : {&context->screens.sessionDialogProToolsBatchImport, &context->screens.sessionDialogAll,
                           &context->screens.sessionDialogLogicPro, &context->screens.sessionDialogProTools,
                           &context->screens.sessionDialogNone}) {
            *slot = [this](QWidget *, AppContext &) { ++choosers; };
        }
    }
    ImportScreenRig(const ImportScreenRig &) = delete;
    ImportScreenRig &operator=(const ImportScreenRig &) = delete;

    // Home in a window of `size`, shown and ready for input.
    Home *show(QSize size = {1000, 700}) {
        // What the road left unwired, so that every screen a road reaches can be made.
        standIns.wire(*context);
        navigator = std::make_unique<Navigator>(&context->importNavigatorKey);
        navigator->resize(size);
        auto *home = new Home(*context);
        navigator->push(home);
        test::showForInput(*navigator);
        return home;
    }

    QWidget *top() const { return navigator->top().widget; }
    QString preferencesFile() const { return QDir(folder_).filePath(QStringLiteral("preferences.ini")); }
    QString applications() const { return QDir(folder_).filePath(QStringLiteral("Applications")); }

private:
    QString folder_;

public:
    test::FakeFileDialogs dialogs;
    test::StandInServices standIns;
    PostHogClient analytics;
    ManagerClient manager;
    std::unique_ptr<ProviderContainer> providers;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<Navigator> navigator;
    int choosers = 0;
};

} // namespace kavrin::e2e
