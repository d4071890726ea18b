#pragma once

#include <QString>

class QWidget;

namespace kavrin {

class Navigator;
class PostHogClient;

// The root navigator's analytics observer: every route it opens, page or pop-up, is sent as a
// screen view under the route's name, without waiting for the send. The client must outlive the navigator.
void reportScreenViews(Navigator &navigator, PostHogClient &analytics);

// A route's name: its object name, else its class name without the namespace.
QString routeName(const QWidget &route);

} // namespace kavrin
