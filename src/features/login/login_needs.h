#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace kavrin {

class Clock;
class ErrorPresenter;
class NavigatorKey;
class Permissions;
class PostHogClient;
class ProviderContainer;
class SupabaseClient;
class SystemInfo;
class UrlOpener;
struct LinkGlobals;

// What the sign-in screen and the pages it shows (permission, update, sign-up, verification) use
// beyond their widgets. The app fills it where it makes the screen; a test fills it from its fakes.
struct LoginNeeds {
    ProviderContainer &providers;
    // The root navigator, which the sign-in screen and its pages stand on.
    NavigatorKey &navigatorKey;
    // Replaced from the backend's run-time variables once they have been read.
    LinkGlobals &linkGlobals;
    SupabaseClient &backend;
    PostHogClient &analytics;
    Permissions &permissions;
    SystemInfo &systemInfo;
    UrlOpener &urlOpener;
    Clock &clock;
    // Optional: a run without one only logs the failures of work the user started.
    const std::shared_ptr<ErrorPresenter> &errorPresenter;
    // The pages the sign-in hands over to: the app's shell, and the tour for a user not through it.
    std::function<QWidget *()> shell;
    std::function<QWidget *()> tour;
};

struct AppContext;

// What the sign-in screen and its pages take from the run's context, filled where the app makes one of its screens. A service
// the context lacks fails here with a StateError naming it, before any screen is made.
LoginNeeds loginNeeds(AppContext &context);

} // namespace kavrin
