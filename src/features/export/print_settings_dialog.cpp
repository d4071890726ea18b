/*
 * Shows a popup on the root navigator and keeps the caller's await pending until the popup's route
 * is left; without a navigator or context widget it finishes at once.
 */
#include "features/export/print_dialogs.h"

#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

QCoro::Task<> showPrintPreparationDialog(QWidget *context, AppContext &access) {
    Navigator *root = access.navigatorKey.currentState();
    if (root == nullptr || context == nullptr) {
        co_return;
    }
    auto *dialog = new PlaceholderDialog(u"showPrintPreparationDialog"_s);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin
