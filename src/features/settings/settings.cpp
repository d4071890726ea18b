#include "features/settings/settings.h"

#include "features/settings/internal/view/settings_page.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"

namespace kavrin {

QCoro::Task<> showSettings(AppContext &context) {
    // The Export module's navigator when that module is current (a deep link may open the
    // import settings there), else the Import module's; nothing when it was never built.
    Navigator *navigator = currentModuleNavigator(context);
    if (navigator == nullptr) {
        co_return;
    }
    auto *page = new SettingsRoutePage(context);
    navigator->push(page);
    co_await waitForRouteLeft(page);
}

} // namespace kavrin
