#include "features/settings/settings.h"

#include "shared/shell/app_shell.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

QCoro::Task<> showSettings(AppContext &context) {
    if (Navigator *navigator = currentModuleNavigator(context)) {
        navigator->push(new PlaceholderPage(u"showSettings"_s));
    }
    co_return;
}

} // namespace kavrin
