#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace kavrin {

class Clock;
class ErrorPresenter;
class FileDialogs;
class NavigatorKey;
class ProviderContainer;
class SupabaseClient;

// What the settings page and the dialogs it opens use beyond their widgets. The app fills it where
// it opens the page; a test fills it from its fakes.
struct SettingsNeeds {
    ProviderContainer &providers;
    // The root navigator, over which the settings' dialogs are shown.
    NavigatorKey &navigatorKey;
    // The rows' expansion and the failure snack bars.
    Clock &clock;
    // The import presets' open and save.
    FileDialogs &fileDialogs;
    // Optional: without a backend, confirming keeps the classes on this machine only.
    SupabaseClient *backend = nullptr;
    // Optional: a run without one only logs the failures of work the user started.
    const std::shared_ptr<ErrorPresenter> &errorPresenter;
    // Reads the DAW's outputs and buses into the route outputs store, its notices over the widget.
    std::function<QCoro::Task<>(QWidget *view)> getOutputs;
};

struct AppContext;

// What the settings pages take from the run's context, filled where the app makes one of its screens. A service
// the context lacks fails here with a StateError naming it, before any screen is made.
SettingsNeeds settingsNeeds(AppContext &context);

} // namespace kavrin
