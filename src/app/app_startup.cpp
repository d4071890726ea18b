/*
 * Carries out the steps of the app's start and owns what the run works with: window, backend,
 * analytics, preferences, provider container, context and root view. The steps share these
 * members, so initWindowShell and setUpBackend must come before runApp, which dereferences what
 * they made. runApp fills the container, wires the context from it and from the members, checks
 * the wiring and then makes the root view with the jobs it may start. Much of that wiring is
 * lambdas holding this object, so it must outlive the work they start. Problems met before the
 * file logger runs are kept as notes until initFileLogger writes them.
 */
#include "app/app_startup.h"

#include "app/app_screens.h"
#include "app/kill_switch.h"
#include "app/manager_watchdog.h"
#include "app/my_app.h"
#include "app/samply_wiring.h"
#include "app/session_services_wiring.h"
#include "app/update_notice.h"
#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/config/companion_secret.h"
#include "base/config/app_info.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/logic/logic_import_engine.h"
#include "engines/daw/logic/logic_strip_buttons_scripts.h"
#include "engines/daw/session_poll.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "engines/repositories/ptsl_repository.h"
#include "engines/repositories/local_server_api_provider.h"
#include "engines/services/backend_inserts.h"
#include "engines/services/app_updater_provider.h"
#include "engines/services/local_server_start.h"
#include "base/utils/log.h"
#include "kavrin/build_settings.h"
#include "base/paths/companion_folders.h"
#include "platform/desktop_notifications.h"
#include "ui/platform/deep_link_source.h"
#include "ui/platform/video_player.h"
#include "platform/manager_app.h"
#include "base/paths/paths.h"
#include "platform/process_executable.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_window.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/theme/zelta_theme.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <QApplication>
#include <QPixmapCache>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Its own PTSL channel for the one strip, closed when the strip ends however it ends.
QCoro::Task<> stripSelectedProToolsTracks(ProcessRunner &processes, QString ptslAddress, QString executable) {
    const auto repository = PTSLRepository::create(std::make_shared<PtslClient>(ptslAddress, systemClock()));
    const auto scripts = ProToolsUiScripts::create(processes, systemClock(), std::move(executable));
    // Holds the failure back so that the one close() below runs on both paths; the caller sees the
    // exception only after the channel is closed.
    std::exception_ptr failure;
    try {
        co_await scripts->exteralStripSilence(repository);
    } catch (...) {
        failure = std::current_exception();
    }
    repository->close();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Strip silence needs only the local server, with the strip values of the import settings.
QCoro::Task<> stripSelectedLogicTracks(LogicServices services, ProviderContainer &providers) {
    const auto engine = LogicImportEngine::create(std::move(services), {});
    // The engine is owned by this coroutine and lives until the strip has ended; the provider
    // container is only referenced and must last as long.
    co_await engine->stripSilenceSelectedTracksLogicPro(providers);
}

// Beside the companions' secret: the names of kept secrets the keychain could not remove.
QString forgottenSecretsFile(const QString &home) {
    // With /Users/me this gives /Users/me/Library/Application Support/Zelta/forgotten-secrets. An
    // empty home gives an empty path, not one that starts at the root of the disk.
    return home.isEmpty() ? QString() : home + u"/Library/Application Support/Zelta/forgotten-secrets"_s;
}

} // namespace

// Members are initialized in the order the class declares them, whatever the order written here.
// secretNotes_ must therefore be declared before endpoints_, whose initializer appends to it, and
// paths_ before logger_ and secrets_, which read its home.
AppStartup::AppStartup(DeepLinkSource &links, Paths paths, Endpoints endpoints)
    : links_(links), paths_(std::move(paths)), endpoints_(withCompanionSecret(std::move(endpoints), secretNotes_,
                                     [this] {
                                         // Looked up when the restart is asked for, not now: the
                                         // member is empty until runApp sets it, and a restart
                                         // before then does nothing.
                                         if (startLocalServer_) {
                                             startDetached(startLocalServer_());
                                         }
                                     })), logger_(paths_.home, systemClock()),
      interceptor_([this](const QString &batch) { sendLogBatch(batch); }, systemClock()),
      keychain_(u"Kavrin"_s), secrets_(keychain_, forgottenSecretsFile(paths_.home)) {}

// Completes the endpoints with the restart callback and the companions' secret. A secret that is
// missing or can't be read doesn't stop the start; it leaves a note, and the endpoints are
// returned without a new secret.
Endpoints AppStartup::withCompanionSecret(Endpoints endpoints, QStringList &notes, std::function<void()> restart) {
    if (!endpoints.companionsStarted) {
        // Held through a shared pointer, so copies of the endpoints, such as the one in the
        // context, share one callback. It is set before the early return below, so a run without a
        // secret file has it too.
        endpoints.restartLocalServer = std::make_shared<const std::function<void()>>(std::move(restart));
    }
    if (endpoints.secretFile.isEmpty()) {
        notes << u"HOME is not set: without the user's secret the companions will refuse every call"_s;
        return endpoints;
    }
    try {
        // The loader can add notes of its own even when it succeeds. Only CompanionSecretError is
        // handled here; another exception leaves the constructor and ends the start.
        endpoints.companionSecret = QByteArray::fromStdString(
            loadCompanionSecret(endpoints.secretFile.toStdString(), [&notes](const std::string &note) {
                notes << u"The companions' secret: "_s + QString::fromStdString(note);
            }, endpoints.secretFolder));
    } catch (const CompanionSecretError &error) {
        // The companions will refuse every call, each failure saying why.
        notes << u"The companions' secret could not be read: "_s + QString::fromStdString(error.what());
    }
    return endpoints;
}

AppStartup::~AppStartup() {
    // The root view goes before the window and the stores it uses.
    myApp_.reset();
    window_.reset();
}

void AppStartup::sendLogBatch(const QString &batch) {
    // Batches that come before setUpAnalytics has run are dropped here, not queued.
    if (analytics_) {
        nlohmann::ordered_json properties = nlohmann::ordered_json::object();
        properties["log"] = batch.toStdString();
        startDetached(analytics_->capture(u"log"_s, std::move(properties)));
    }
}

void AppStartup::initToolkit() {
    // The window's close button only hides it; the app ends by Cmd+Q or the "quit" link.
    QApplication::setQuitOnLastWindowClosed(false);
}

void AppStartup::initFileLogger() {
    logger_.init();
    // The exchange empties the member before the loop starts, so each note is written once even if
    // this method is called again.
    for (const QString &note : std::exchange(secretNotes_, {})) {
        logDebug(note, LogLevel::error);
    }
}

// Qt counts this limit in kilobytes: 104857600 bytes become 102400. The division rounds down, so
// less than 1024 bytes gives a limit of 0.
void AppStartup::limitImageCache(qint64 bytes) { QPixmapCache::setCacheLimit(int(bytes / 1024)); }

void AppStartup::initAppVersion() {
    // The qualifier picks the free function; without it the method would call itself without end.
    kavrin::initAppVersion();
    QApplication::setApplicationVersion(appVersion());
}

ZeltaConfig AppStartup::loadEnv() { return ZeltaConfig::loadFile(endpoints_.envFilePath); }

void AppStartup::initWindowShell() { window_ = std::make_unique<AppWindow>(); }

void AppStartup::unregisterAllHotKeys() {
    // The in-app keys belong to the root view and are made fresh with it.
    globalHotkeys_->unregisterAllHotKeys();
}

void AppStartup::setUpAnalytics(PostHogOptions options) {
    analytics_ = std::make_unique<PostHogClient>(std::move(options), systemClock());
}

void AppStartup::setUpBackend(SupabaseOptions options) {
    backend_ = std::make_unique<SupabaseClient>(std::move(options), secrets_, systemClock());
    // The start doesn't wait for the session, so code that runs after this must not take the user
    // to be signed in yet.
    startDetached(backend_->restoreSession());
}

void AppStartup::setUpNotifications(const QString &applicationName) {
    QGuiApplication::setDesktopFileName(u"kavrin"_s);
    setUpPlatformNotifications(applicationName);
}

QCoro::Task<> AppStartup::waitUntilReadyToShow(WindowOptions options) {
    window_->resize(options.size);
    window_->setMinimumSize(options.minimumSize);
    // Clears just these three flags and keeps the others: a window that is active and maximized
    // becomes active only, so the size set above is the one that shows.
    window_->setWindowState(window_->windowState() &
                            ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    co_return;
}

QCoro::Task<> AppStartup::showAndFocusWindow() {
    // Shown first, since raising or activating a hidden window does not bring it up.
    window_->show();
    window_->raise();
    window_->activateWindow();
    co_return;
}

// Made on first use, and the same object from then on. runApp shares it with the provider
// container, so a setting read early in the start and one read later come from one store.
Preferences &AppStartup::preferences() {
    if (!preferences_) {
        preferences_ = std::make_shared<SettingsPreferences>();
    }
    return *preferences_;
}

QCoro::Task<> AppStartup::requestAutomationPermissions() { co_await permissions_.requestAutomationPermissions(); }

QCoro::Task<> AppStartup::requestAssistiveAccess() { co_await permissions_.requestAssistiveAccess(); }

QCoro::Task<> AppStartup::checkAccessibilityPermissions() {
    try {
        // Only Failure is caught and logged; an exception of another type still reaches the
        // caller.
        co_await permissions_.checkAccessibilityPermissions();
    } catch (const Failure &error) {
        // Without osascript (any platform but macOS) there is nothing to ask; the app goes on.
        logDebug(u"The Accessibility permission could not be checked: "_s + error.message(), LogLevel::error);
    }
}

// Order matters throughout: provider overrides come before what reads them, the context before the
// lambdas and services built on it, and the check of the wiring before the root view.
void AppStartup::runApp() {
    installZeltaTheme(*qApp, buildZeltaTheme());
    // Called for its effect: if nothing has asked for the preferences yet, preferences_ is still
    // null, and the next line hands that pointer to the container.
    preferences();
    container_ = std::make_unique<ProviderContainer>(preferences_);
    container_->overrideWith<LocalServerApi>(
        localServerApiProvider, std::make_shared<LocalServerRepository>(endpoints_.localServer(), systemClock()));
    auto daw = dawServicesForRun(systemClock(), processes_, endpoints_, paths_, QCoreApplication::applicationFilePath());
    // Applied before the services are moved into the container below. Without the setting, the
    // path chosen by dawServicesForRun stays.
    if (const auto cliclick = cliclickPathSetting(*preferences_)) {
        daw->cliclickPath = *cliclick;
    }
    container_->overrideWith(dawServicesProvider, std::move(daw));
    container_->overrideWith(videoPlayersProvider, std::shared_ptr<VideoPlayerFactory>(makeMediaVideoPlayers()));
    context_ = std::make_unique<AppContext>(*container_);
    context_->endpoints = endpoints_;
    context_->screens = appScreens();
    context_->errorPresenter = std::make_shared<SnackBarPresenter>(*window_, systemClock());
    // Only SettingsPreferences can tell that it set its file aside, hence the cast; with another
    // kind of store it gives null and no message is shown. This has to follow the presenter's
    // assignment just above.
    if (const auto *settings = dynamic_cast<const SettingsPreferences *>(preferences_.get());
        settings != nullptr && settings->setAsideAtStart()) {
        context_->errorPresenter->present(preferencesResetText(*settings->setAsideAtStart()));
    }
    // The context borrows these pointers and owns none of them. One whose set-up step didn't run
    // is null here, and requireScreensWired below turns that into an error if a screen uses it.
    context_->backend = backend_.get();
    context_->manager = &manager_;
    context_->urlOpener = &urlOpener_;
    context_->analytics = analytics_.get();
    context_->permissions = &permissions_;
    context_->systemInfo = &systemInfo_;
    context_->fileDialogs = fileDialogs_.get();
    context_->hotKeys = hotKeys_.get();
    context_->notifications = &platformNotifications();
    context_->clock = &systemClock();
    context_->sessions = appSessionServices(*context_);
    context_->globalHotkeys = globalHotkeys_.get();
    context_->secrets = &secrets_;
    applySamplyStandIn(context_->linkGlobals, endpoints_.standInSamply);
    applyWebsiteStandIn(context_->linkGlobals, endpoints_.standInWebsite);
    samply_ = wireSamply(*context_, systemClock());
    {
        // A local copy, so the lambdas below capture the address by value and need neither this
        // object nor the block to reach it.
        const CompanionAddress localServer = endpoints_.localServer();
        // Each call makes a new client with the time bounds the caller asks for. The cliclick path
        // is read back from the provider, so it includes the preference applied above.
        LogicAutomationsSettings logic{[localServer](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                                           return std::make_unique<LocalServerRepository>(localServer, systemClock(),
                                                                                          bounds);
                                       },
                                       container_->read(dawServicesProvider)->cliclickPath,
                                       QCoreApplication::applicationFilePath()};
        automations_ = std::make_unique<AutomationsFactory>(
            ProToolsAutomations::Services{systemClock(), processes_, platformNotifications(), endpoints_.ptslAddress},
            [localServer]() -> std::unique_ptr<LocalServerApi> {
                return std::make_unique<LocalServerRepository>(localServer, systemClock());
            },
            std::move(logic));
        // Goes through the provider at each call instead of making the automations here, so
        // nothing is built until someone asks.
        context_->automations = [this] { return automationsProvider.read(*container_, *automations_); };
    }
    context_->getOutputs = [this](QWidget *view) { return readDawOutputs(*context_, view); };
    // The poll works on the run's stores, so it outlives any shell that starts it.
    context_->perpetualCheckProtools = [this](QWidget *) { startSessionPoll(*container_); };
    // Filling this and its Logic Pro counterpart is what makes the strip links work:
    // AppDeepLinkActions throws StateError when either is empty.
    context_->stripSilenceProTools = [this] {
        return stripSelectedProToolsTracks(processes_, endpoints_.ptslAddress, QCoreApplication::applicationFilePath());
    };
    context_->stripSilenceLogicPro = [this] {
        // Each strip gets its own services, with a fresh process name cache, so no name found
        // during an earlier strip is carried over.
        return stripSelectedLogicTracks(
            LogicServices{.clock = systemClock(),
                          .processes = processes_,
                          .processName = std::make_shared<LogicProcessNameCache>(),
                          .makeLocalServer = [localServer = endpoints_.localServer()](HttpBounds bounds)
                              -> std::unique_ptr<LocalServerApi> {
                              return std::make_unique<LocalServerRepository>(localServer, systemClock(), bounds);
                          }},
            *container_);
    };

    // What concerns the companions goes by companionHome, while the logger and the kept secrets
    // use paths_.home; the two must not be swapped.
    const QString home = paths_.companionHome;
    const QString executable = QCoreApplication::applicationFilePath();
    container_->overrideWith(updaterServicesProvider, std::make_shared<UpdaterServices>(UpdaterServices{
        .clock = systemClock(),
        .processes = processes_,
        .newestVersionRow = [this](QString table) -> QCoro::Task<nlohmann::ordered_json> {
            // A lambda that is a coroutine reaches its captures through the lambda object, which
            // must live until the task ends. Keeping it in the services held by the container sees
            // to that.
            co_return co_await selectNewestVersionRow(backendOf(*context_), std::move(table));
        },
        .currentVersion = [] { return appVersion(); },
        .hiddenFolder = zeltaFolder(home),
        .executablePath = executable,
        .publicKey = QStringLiteral(KAVRIN_UPDATE_PUBLIC_KEY),
        .showNotice = rootViewUpdateNotice(context_->navigatorKey, systemClock()),
        .updateManager = [this] { return manager_.update(); },
    }));
    auto startLocalServer = [this, home, executable]() -> QCoro::Task<> {
        // Built anew at each call, so a restart works from the current members. It dereferences
        // backend_, which setUpBackend must have made.
        LocalServerStart start{processes_, systemClock(), home, executable, sendLogsToBackend(*backend_)};
        start.managerPort = endpoints_.managerPort;
        start.localServerPort = endpoints_.localServerPort;
        // The same flag keeps withCompanionSecret from setting a restart callback.
        start.startedByRun = endpoints_.companionsStarted;
        co_await initLocalServer(std::move(start));
    };

    // From here on the restart callback made in the constructor has something to run. The member
    // also keeps the lambda's captures alive for a start still under way after runApp has
    // returned.
    startLocalServer_ = startLocalServer;

    // Every screen's services are wired now, or the app stops here rather than at a click.
    requireScreensWired(*context_);

    // Filled by position, and several entries are lambdas of the same shape, so two in the wrong
    // order would still compile. Of the two that end the app, quit() lets a window refuse to
    // close, while exit(0) leaves the event loop directly.
    MyAppServices services{
        *context_,
        secrets_,
        [this]() -> QCoro::Task<> { co_await container_->read(appUpdaterProvider)->init(); },
        startLocalServer,
        [this, home, executable]() -> QCoro::Task<> {
            // The token is taken when the watchdog starts, so that calling off the app's detached
            // work at quitting also reaches it.
            co_await managerZeltaManager(ManagerWatchdog{
                .processes = processes_,
                .clock = systemClock(),
                .home = home,
                .executablePath = executable,
                .openManager = [this](QString bundle) -> QCoro::Task<> {
                    co_await openManagerApp(processes_, bundle, endpoints_.managerPort);
                },
                .stop = detachedWorkToken()});
        },
        [this, home, startLocalServer]() -> QCoro::Task<> {
            co_await killSwith(KillSwitch{
                processes_, home, endpoints_.localServerPort,
                [this](qint64 pid) -> QCoro::Task<QString> { co_return co_await processExecutable(processes_, pid); },
                startLocalServer});
        },
        [] { QCoreApplication::quit(); },
        [] { QCoreApplication::exit(0); },
        &links_,
    };
    // Made last, as it refers to the context and the window, and for the same reason the
    // destructor takes it down first.
    myApp_ = std::make_unique<MyApp>(std::move(services), *window_);
    myApp_->initState();
}

} // namespace kavrin
