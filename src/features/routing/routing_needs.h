#pragma once

#include <QCoroTask>

#include <functional>

class QWidget;

namespace kavrin {

class Clock;
class NavigatorKey;
class ProviderContainer;
class RoutingActionButtons;

// What the routing list and its pickers use beyond their widgets. The routing page fills it for
// its list; a test fills it from its fakes.
struct RoutingNeeds {
    ProviderContainer &providers;
    // Reads the DAW's outputs and buses into the route outputs store, its notices over the widget.
    std::function<QCoro::Task<>(QWidget *view)> getOutputs;
};

// What the routing page uses beyond its list: the class assignment's clock, and its parts that
// belong to the shell (the sidebar, the app bar) or still take the whole context (the action
// buttons, whose every press goes through kit's flows), made by the filler into the given parent.
struct RoutingPageNeeds {
    RoutingNeeds list;
    Clock &clock;
    std::function<QWidget *(QWidget *parent)> sidebar;
    std::function<QWidget *(QWidget *parent)> appBar;
    std::function<RoutingActionButtons *(QWidget *parent)> actionButtons;
};

struct AppContext;

// What the routing page takes from the run's context, filled where a screen makes the page. A
// service the context lacks fails here with a StateError naming it, before the page is made.
RoutingPageNeeds routingPageNeeds(AppContext &context);

} // namespace kavrin
