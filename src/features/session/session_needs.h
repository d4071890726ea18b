#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace kavrin {

class ErrorPresenter;
class FileDialogs;
class NavigatorKey;
class ProviderContainer;

// What the session choosers, their model and the session wait use beyond their widgets. The app
// fills it where it starts a chooser; a test fills it from its fakes.
struct SessionNeeds {
    ProviderContainer &providers;
    // The root navigator, over which the choosers and the pages their tiles lead to are shown.
    NavigatorKey &navigatorKey;
    // "Open existing …": the session file.
    FileDialogs &fileDialogs;
    // Optional: a run without one only logs the failures of work the user started.
    const std::shared_ptr<ErrorPresenter> &errorPresenter;
    // Reads the DAW's outputs and buses into the route outputs store, its notices over the widget.
    std::function<QCoro::Task<>(QWidget *view)> getOutputs;
    // Brings the app to the front once a session was taken.
    std::function<QCoro::Task<>()> focusZelta;
    // The pages the queue tiles lead to: the printing page in queue mode, and the batch import.
    std::function<QWidget *()> printingPage;
    std::function<QWidget *()> importQueuePage;
};

struct AppContext;

// What the session choosers take from the run's context, filled where the app starts one. A
// service the context lacks fails here with a StateError naming it, before any chooser is made.
SessionNeeds sessionNeeds(AppContext &context);

} // namespace kavrin
