#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace kavrin {

class Clock;
class ErrorPresenter;
class NavigatorKey;
class PostHogClient;
class ProviderContainer;
class UrlOpener;
struct Endpoints;

// What the first-run tour uses beyond its widgets. The app fills it where it makes the tour; a
// test fills it from its fakes.
struct OnboardingNeeds {
    ProviderContainer &providers;
    // The root navigator, which the tour stands on (alone or inside the sign-in screen).
    NavigatorKey &navigatorKey;
    // Where the demo session and the tour's videos are served from.
    const Endpoints &endpoints;
    PostHogClient &analytics;
    UrlOpener &urlOpener;
    // The logo's fade and the pages' slides.
    Clock &clock;
    // Brings the app to the front after the demo session has been opened.
    std::function<QCoro::Task<>()> focusZelta;
    // The app's shell, which "Finish" puts alone on the root navigator.
    std::function<QWidget *()> shell;
    // Where a "Finish" that could not be done is shown.
    std::weak_ptr<ErrorPresenter> errors;
};

struct AppContext;

// What the tour's pages take from the run's context, filled where the app makes one of its screens. A service
// the context lacks fails here with a StateError naming it, before any screen is made.
OnboardingNeeds onboardingNeeds(AppContext &context);

} // namespace kavrin
