#pragma once

#include <QCoroTask>

#include <functional>

class QWidget;

namespace kavrin {

class NavigatorKey;
class ProviderContainer;

// What the routing list and its pickers use beyond their widgets. The routing page fills it for
// its list; a test fills it from its fakes.
struct RoutingNeeds {
    ProviderContainer &providers;
    // Reads the DAW's outputs and buses into the route outputs store, its notices over the widget.
    std::function<QCoro::Task<>(QWidget *view)> getOutputs;
};

} // namespace kavrin
