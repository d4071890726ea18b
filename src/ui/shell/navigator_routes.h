#pragma once

class QWidget;

namespace kavrin {

class Navigator;

// Whether `widget` is one of the navigator's routes or inside one: the screen is still shown.
bool holdsRoute(const Navigator &navigator, const QWidget *widget);

// `page` takes the place of the top page `route`: it goes on top and `route` goes at the next turn
// of the event loop (the navigator forgets a route as it is destroyed).
void replaceRoute(Navigator &navigator, QWidget *route, QWidget *page);

} // namespace kavrin
