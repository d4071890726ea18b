/*
 * Shows a popup on the root navigator and completes once its route is left, or at once when there
 * is no navigator to show it on.
 */
#include "features/export/samply_library_dialog.h"

#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

QCoro::Task<> showSamplyFilesystem(AppContext &access) {
    Navigator *root = access.navigatorKey.currentState();
    if (root == nullptr) {
        co_return;
    }
    auto *dialog = new PlaceholderDialog(u"showSamplyFilesystem"_s);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin
