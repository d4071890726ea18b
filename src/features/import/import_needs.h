#pragma once

#include <memory>

namespace kavrin {

class DesktopNotifications;
class ErrorPresenter;
class NavigatorKey;
class PostHogClient;
class ProviderContainer;
class SupabaseClient;
class SystemInfo;
struct Endpoints;

// What the Import list's classification, the import drivers and the dialogs they show use beyond
// their widgets. The app fills it where it makes the list or hands a session to a driver; a test
// fills it from its fakes.
struct ImportNeeds {
    ProviderContainer &providers;
    // The root navigator, over which the import's dialogs are shown.
    NavigatorKey &navigatorKey;
    // The local server the Pro Tools import sends its tracks to.
    const Endpoints &endpoints;
    // The drivers' progress and the failed import's notice.
    DesktopNotifications &notifications;
    // The classification pass's report: the machine's serial and the "import_drag" event.
    SystemInfo &systemInfo;
    PostHogClient &analytics;
    // Optional: without a backend the classified tracks are not recorded.
    SupabaseClient *backend = nullptr;
    // Optional: a run without one only logs the failures of work the user started.
    const std::shared_ptr<ErrorPresenter> &errorPresenter;
};

struct AppContext;

// What the Import feature takes from the run's context. A service the context lacks fails here with
// a StateError naming it, before the list is made or an import runs.
ImportNeeds importNeeds(AppContext &context);

} // namespace kavrin
