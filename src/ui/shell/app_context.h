#pragma once

#include "base/config/app_info.h"
#include "base/config/endpoints.h"
#include "ui/shell/navigator.h"
#include "ui/shell/screen_factories.h"
#include "ui/shell/session_services.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <span>

class QWidget;

namespace kavrin {

class Automations;
class Clock;
class DesktopNotifications;
class ErrorPresenter;
class FileDialogs;
class GlobalHotkeys;
class HotKeys;
class ManagerClient;
class Permissions;
class PostHogClient;
class ProviderContainer;
class SamplyClient;
class SamplyProjects;
class SecretStore;
class SupabaseClient;
class SystemInfo;
class UrlOpener;

// What the screens reach beyond their own widgets: the stores, the services and the addresses of
// the run, the navigators and the screens the shell opens. Made once by the start-up and handed
// down by reference; tests fill in only what they use. A service left empty is one this run does
// not have (a test, a tool), and the code that needs it says so.
struct AppContext {
    explicit AppContext(ProviderContainer &providers) : providers(providers) {}
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    ProviderContainer &providers;
    Endpoints endpoints;
    // Start from the installation's settings; the sign-in screen replaces them from the backend.
    LinkGlobals linkGlobals = LinkGlobals::defaults();

    // Each names its navigator while it lives: the root one (made by the root view) and the two
    // module navigators (made by the shell the first time their module shows).
    NavigatorKey navigatorKey;
    NavigatorKey importNavigatorKey;
    NavigatorKey exportNavigatorKey;

    ScreenFactories screens;
    SessionServices sessions;

    SupabaseClient *backend = nullptr;
    ManagerClient *manager = nullptr;
    UrlOpener *urlOpener = nullptr;
    PostHogClient *analytics = nullptr;
    Permissions *permissions = nullptr;
    SystemInfo *systemInfo = nullptr;
    FileDialogs *fileDialogs = nullptr;
    // The app's in-app shortcuts; without it a screen registers none.
    HotKeys *hotKeys = nullptr;
    // The desktop notifications the import drivers report their progress in.
    DesktopNotifications *notifications = nullptr;
    // What the screens wait on (the permission screen's probe rounds).
    Clock *clock = nullptr;
    // Shows failures of work the user started; without one they are only logged.
    std::shared_ptr<ErrorPresenter> errorPresenter;

    // The session poll, started by the shell (the poll itself runs once per run).
    std::function<void(QWidget *context)> perpetualCheckProtools;
    // Reads the DAW's outputs and buses into the route outputs store.
    std::function<QCoro::Task<>(QWidget *context)> getOutputs;
    // Strips silence from the tracks selected in Pro Tools with the values its window holds.
    std::function<QCoro::Task<>()> stripSilenceProTools;
    // Strips silence from the tracks selected in Logic Pro with the import's Logic strip settings.
    std::function<QCoro::Task<>()> stripSilenceLogicPro;

    // The Export screen's system-wide hot keys; without it the screen registers none.
    GlobalHotkeys *globalHotkeys = nullptr;
    // The automations of the DAW the app works with now (automationsProvider), made at each call:
    // the caller holds them while it uses them.
    std::function<std::unique_ptr<Automations>()> automations;

    // The Samply API, the cached project lists (samplyProjectsProvider), and the secret store that
    // keeps the Samply token under samplyTokenKey().
    SamplyClient *samply = nullptr;
    SamplyProjects *samplyProjects = nullptr;
    SecretStore *secrets = nullptr;
};

// The services of the context that screens require, each one of the pointers above. The start-up
// wires them all; a screen's factory checks the ones its screen uses when it makes the screen.
enum class Service { backend, manager, urlOpener, analytics, permissions, systemInfo, fileDialogs, notifications, clock };

inline constexpr Service kAllServices[] = {Service::backend,     Service::manager,     Service::urlOpener,
                                           Service::analytics,   Service::permissions, Service::systemInfo,
                                           Service::fileDialogs, Service::notifications, Service::clock};

// The name errors give it: "the backend client".
QString serviceName(Service service);
bool isWired(const AppContext &context, Service service);
// A StateError naming `user` and the first of `services` that `context` lacks, so that a missing
// wire fails where the screen is made rather than at a click.
void requireWired(const AppContext &context, std::span<const Service> services, const QString &user);

// The service, or a StateError naming it when this run has none.
SupabaseClient &backendOf(const AppContext &context);
ManagerClient &managerOf(const AppContext &context);
UrlOpener &urlOpenerOf(const AppContext &context);
PostHogClient &analyticsOf(const AppContext &context);
Permissions &permissionsOf(const AppContext &context);
SystemInfo &systemInfoOf(const AppContext &context);
Clock &clockOf(const AppContext &context);
FileDialogs &fileDialogsOf(const AppContext &context);
DesktopNotifications &notificationsOf(const AppContext &context);

} // namespace kavrin
