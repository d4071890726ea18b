/*
 * Sends a screen view to analytics whenever the navigator emits routeShown, under the name
 * routeName derives.
 */
#include "ui/shell/screen_views.h"

#include "base/async/detached.h"
#include "engines/services/posthog_client.h"
#include "ui/shell/navigator.h"

#include <QWidget>

namespace kavrin {

void reportScreenViews(Navigator &navigator, PostHogClient &analytics) {
    QObject::connect(&navigator, &Navigator::routeShown, &navigator, [&analytics](QWidget *route) {
        startDetached(analytics.screen(routeName(*route)));
    });
}

QString routeName(const QWidget &route) {
    if (!route.objectName().isEmpty()) {
        return route.objectName();
    }
    const QString className = QString::fromLatin1(route.metaObject()->className());
    // Without a colon lastIndexOf gives -1, so mid(0) keeps everything; "kavrin::Sidebar" becomes
    // "Sidebar".
    return className.mid(className.lastIndexOf(u':') + 1);
}

} // namespace kavrin
