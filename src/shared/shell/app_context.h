#pragma once

#include <QCoroTask>

#include <functional>

class QWidget;

namespace kavrin {

class ManagerClient;
class ProviderContainer;
class SupabaseClient;
class UrlOpener;

// What the screens reach beyond their own widgets: the stores and the services of the run. Made
// once by the root view and handed down by reference; tests fill in only what they use. A
// service left empty is one this run does not have (a test, a tool), and the code that needs
// it says so.
struct AppContext {
    ProviderContainer &ref;
    SupabaseClient *backend = nullptr;
    ManagerClient *manager = nullptr;
    UrlOpener *urlOpener = nullptr;

    // The session poll, started by the shell (the poll itself runs once per run).
    std::function<void(QWidget *context)> perpetualCheckProtools;
    // Reads the DAW's outputs and buses into the route outputs store.
    std::function<QCoro::Task<>(QWidget *context)> getOutputs;
};

// The service, or a StateError naming it when this run has none.
SupabaseClient &backendOf(const AppContext &context);
ManagerClient &managerOf(const AppContext &context);
UrlOpener &urlOpenerOf(const AppContext &context);

} // namespace kavrin
