#pragma once

#include "models/route_output.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kavrin {

class Clock;
class ErrorPresenter;
class ExportDataModel;
class NavigatorKey;
class ProviderContainer;
struct SessionServices;

// What the queue panels, their recall, the print queue and the batch rename use beyond their
// widgets. The screen that holds them fills it; a test fills it from its fakes.
struct BatchNeeds {
    ProviderContainer &providers;
    // The root navigator, over which the batch rename is shown.
    NavigatorKey &navigatorKey;
    // The panels' fade and snack bars, and the recall's hold on the session poll.
    Clock &clock;
    // A recall reopens its session in the DAW; the print queue reads the Logic Pro project first.
    // Its slots are checked where they are called.
    const SessionServices &sessions;
    // Optional: a run without one only logs the failures of work the user started.
    const std::shared_ptr<ErrorPresenter> &errorPresenter;
    // The pages the queues lead to: the printing page in queue mode, and the batch import.
    std::function<QWidget *()> printingPage;
    std::function<QWidget *()> importQueuePage;
    // A recall's end: the Import screen afresh on the recalled tracks, or the Export screen on the
    // recalled export data and outputs.
    std::function<void()> openImportSession;
    std::function<void(std::shared_ptr<ExportDataModel> data, std::vector<RouteOutput> routes)> openExportSession;
};

struct AppContext;

// What the queues and the batch rename take from the run's context, filled where a screen makes
// them. A service the context lacks fails here with a StateError naming it.
BatchNeeds batchNeeds(AppContext &context);

} // namespace kavrin
