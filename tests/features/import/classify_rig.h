#pragma once

#include "base/async/clock.h"
#include "base/async/detached.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/services/system_info.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "features/import/internal/track_classification.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "import_screen_wiring.h"
#include "ui/shell/app_context.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin::test {

// The stores, the DAW services and an app context for classification passes against a local
// server at `baseUrl`; the retry waits run on `clock`, each request's own bounds on the system clock
// (they never fire here). Stereo-to-mono is off unless a test turns it on.
struct ClassifyRig {
    // `converter`: the process runner and executable path kv is found and run by; none, the fake
    // runner and a folder without kv.
    struct Converter {
        ProcessRunner &processes;
        QString executablePath;
    };

    explicit ClassifyRig(CompanionAddress localServerUrl, FakeClock::Mode mode = FakeClock::Mode::immediate,
                         std::optional<Converter> converter = std::nullopt)
        : clock(mode), baseUrl(std::move(localServerUrl)) {
        container.overrideWith(
            dawServicesProvider,
            std::make_shared<DawServices>(DawServices{
                .clock = clock,
                .processes = converter ? converter->processes : processes,
                .makeLocalServer = [this](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                    requestedBounds.push_back(bounds);
                    return std::make_unique<LocalServerRepository>(baseUrl, systemClock(), bounds);
                },
                .executablePath = converter ? converter->executablePath : folder.filePath(QStringLiteral("Kavrin"))}));
        instruments()->setStereoMonoActive(false);
        engine->rebuild = [this] { ++rebuilds; };
    }

    // The passes' report goes to `client` from now on: the engine is made again with it.
    void useAnalytics(PostHogClient &client) {
        context.analytics = &client;
        engine = TrackClassification::create(importNeeds(context));
        engine->rebuild = [this] { ++rebuilds; };
    }

    // No rule answers the serial number's pipeline: the serial is unreadable here.
    AppContext &wired() {
        context.systemInfo = &systemInfo;
        return wireImportNeeds(context, standIns);
    }

    std::shared_ptr<InstrumentNotifier> instruments() { return container.read(instrumentNotifierProvider); }
    std::shared_ptr<FileNotifier> files() { return container.read(fileProvider); }
    std::shared_ptr<ImportStateFlowNotifier> flow() { return container.read(importStateFlowProvider); }
    std::shared_ptr<InstrumentClassNotifier> classes() { return container.read(instrumentProvider); }

    QString pathOf(const QString &name) const { return folder.filePath(name); }
    std::vector<InstrumentFile> filesNamed(const QStringList &names) const {
        std::vector<InstrumentFile> list;
        for (const QString &name : names) {
            list.push_back(ExtendedFile{name, pathOf(name)});
        }
        return list;
    }
    // As the list does: every drop starts a pass, which returns at once while one runs.
    void wireOnFilesAdded() {
        files()->onFilesAdded = [weak = std::weak_ptr(engine)] {
            if (const auto running = weak.lock()) {
                startDetached(running->loadAll());
            }
        };
    }

    QStringList trackNames() {
        QStringList names;
        for (const auto &track : instruments()->tracks) {
            names << track->name;
        }
        return names;
    }
    QStringList filePaths() {
        QStringList paths;
        for (const auto &file : files()->files) {
            paths << fileDisplayPath(file);
        }
        return paths;
    }
    std::shared_ptr<Instrument> trackOf(const QString &fileName) {
        for (const auto &track : instruments()->tracks) {
            if (fileDisplayName(track->file) == fileName) {
                return track;
            }
        }
        return nullptr;
    }

    QTemporaryDir folder;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    FakeClock clock;
    FakeProcessRunner processes;
    SystemInfo systemInfo{processes, Paths{}};
    CompanionAddress baseUrl;
    std::vector<HttpBounds> requestedBounds;
    // The analytics and notifications reach nothing.
    StandInServices standIns;
    std::shared_ptr<TrackClassification> engine = TrackClassification::create(importNeeds(wired()));
    int rebuilds = 0;
};

} // namespace kavrin::test
