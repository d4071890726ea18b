#include "features/settings/settings.h"

#include "shared/shell/app_shell.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

QCoro::Task<> showSettings(AppContext &context) {
    Navigator *navigator = currentModuleNavigator(context);
    if (navigator == nullptr) {
        co_return;
    }
    auto *page = new PlaceholderPage(u"showSettings"_s);
    navigator->push(page);
    co_await waitForRouteLeft(page);
}

} // namespace kavrin
