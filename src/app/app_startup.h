#pragma once

#include "app/log_interceptor.h"
#include "app/startup.h"
#include "base/async/process_runner.h"
#include "base/config/endpoints.h"
#include "base/paths/paths.h"
#include "base/utils/file_logger.h"
#include "engines/daw/automations/automations_factory.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/applescript_runner.h"
#include "engines/services/permissions.h"
#include "engines/services/system_info.h"
#include "platform/global_hotkeys.h"
#include "platform/keychain_secret_store.h"
#include "platform/url_opener.h"
#include "state/provider_container.h"
#include "ui/platform/file_dialogs.h"
#include "ui/platform/hot_keys.h"

#include <QGuiApplication>

#include <memory>
#include <optional>

namespace kavrin {

class AppWindow;
class DeepLinkSource;
class MyApp;
struct AppContext;
struct SamplyServices;

// The start-up of the real app: the platform's services made step by step, then the root view.
// Everything it makes lives until the app ends.
class AppStartup final : public StartupPlatform {
public:
    // `links` is the running instance's link source; `paths` and `endpoints` where its files and
    // companions are.
    AppStartup(DeepLinkSource &links, Paths paths, Endpoints endpoints);
    ~AppStartup() override;

    FileLogger &logger() { return logger_; }
    LogInterceptor &interceptor() { return interceptor_; }
    // The app's window once the window shell is up; null before.
    AppWindow *window() const { return window_.get(); }

    void initToolkit() override;
    void initFileLogger() override;
    void limitImageCache(qint64 bytes) override;
    void initAppVersion() override;
    ZeltaConfig loadEnv() override;
    void initWindowShell() override;
    void unregisterAllHotKeys() override;
    void setUpAnalytics(PostHogOptions options) override;
    void setUpBackend(SupabaseOptions options) override;
    void setUpNotifications(const QString &applicationName) override;
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options) override;
    QCoro::Task<> showAndFocusWindow() override;
    Preferences &preferences() override;
    QCoro::Task<> requestAutomationPermissions() override;
    QCoro::Task<> requestAssistiveAccess() override;
    QCoro::Task<> checkAccessibilityPermissions() override;
    void runApp() override;

private:
    void sendLogBatch(const QString &batch);
    // The endpoints with the user's secret read (made on first start); what went wrong goes to `notes`.
    // A client that finds the local server out of date starts it anew through `restart`.
    static Endpoints withCompanionSecret(Endpoints endpoints, QStringList &notes, std::function<void()> restart);

    // The local server's start, once wired; a client that ended an out-of-date server calls it.
    std::function<QCoro::Task<>()> startLocalServer_;
    DeepLinkSource &links_;
    const Paths paths_;
    // Logged once the file logger runs.
    QStringList secretNotes_;
    const Endpoints endpoints_;
    FileLogger logger_;
    LogInterceptor interceptor_;
    QtProcessRunner processes_{systemClock()};
    AppleScriptRunner scripts_{processes_};
    Permissions permissions_{scripts_, processes_,
                             [] { return osascriptFound(QProcessEnvironment::systemEnvironment()); }};
    SystemInfo systemInfo_{processes_, paths_};
    KeychainSecretStore keychain_;
    // What the app uses: the keychain, or memory for the run for each call the keychain fails.
    RunFallbackSecretStore secrets_;
    ManagerClient manager_{endpoints_.manager(), systemClock()};
    ProcessUrlOpener urlOpener_{processes_};
    std::unique_ptr<FileDialogs> fileDialogs_ = makeNativeFileDialogs();
    std::unique_ptr<HotKeys> hotKeys_ = std::make_unique<HotKeys>();
    std::unique_ptr<GlobalHotkeys> globalHotkeys_ = makePlatformGlobalHotkeys(QGuiApplication::platformName());
    std::unique_ptr<AutomationsFactory> automations_;
    std::unique_ptr<PostHogClient> analytics_;
    std::unique_ptr<SupabaseClient> backend_;
    std::shared_ptr<Preferences> preferences_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<SamplyServices> samply_;
    std::unique_ptr<AppWindow> window_;
    std::unique_ptr<MyApp> myApp_;
};

} // namespace kavrin
