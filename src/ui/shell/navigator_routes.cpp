/*
 * Tells whether a widget lies in one of a navigator's routes, and swaps a page by stacking its
 * successor first.
 */
#include "ui/shell/navigator_routes.h"

#include "ui/shell/navigator.h"

namespace kavrin {

bool holdsRoute(const Navigator &navigator, const QWidget *widget) {
    if (widget == nullptr) {
        return false;
    }
    for (const Navigator::Route &route : navigator.routes()) {
        // isAncestorOf is false for the widget itself, so equality is tested as well.
        if (route.widget != nullptr && (route.widget == widget || route.widget->isAncestorOf(widget))) {
            return true;
        }
    }
    return false;
}

void replaceRoute(Navigator &navigator, QWidget *route, QWidget *page) {
    navigator.push(page);
    route->hide();
    route->deleteLater();
}

} // namespace kavrin
