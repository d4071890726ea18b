#include "features/export/export_settings.h"

#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

QCoro::Task<> showExportSettings(AppContext &context) {
    if (Navigator *navigator = context.exportNavigatorKey.currentState()) {
        navigator->push(new PlaceholderPage(u"showExportSettings"_s));
    }
    co_return;
}

} // namespace kavrin
