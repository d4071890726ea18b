/*
 * Pushes a fresh settings page onto the given navigator and stays suspended until that page's
 * route has been left.
 */
#include "features/settings/settings.h"

#include "features/settings/internal/view/settings_page.h"
#include "ui/shell/navigator.h"

namespace kavrin {

QCoro::Task<> showSettings(SettingsNeeds needs, Navigator *moduleNavigator) {
    if (moduleNavigator == nullptr) {
        co_return;
    }
    auto *page = new SettingsRoutePage(needs);
    moduleNavigator->push(page);
    co_await waitForRouteLeft(page);
}

} // namespace kavrin
