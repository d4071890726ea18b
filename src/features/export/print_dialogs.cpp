/*
 * Shows a popup carrying the requested dialog's name on the root navigator.
 */
#include "features/export/print_dialogs.h"

#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Returns null, with nothing created, when there is no navigator or no context widget.
PlaceholderDialog *openPlaceholder(QWidget *context, AppContext &access, const QString &name) {
    Navigator *root = access.navigatorKey.currentState();
    if (root == nullptr || context == nullptr) {
        return nullptr;
    }
    auto *dialog = new PlaceholderDialog(name);
    root->showPopup(dialog);
    return dialog;
}

} // namespace

// Finishes without waiting for the popup to close, so awaiting it tells nothing about the user's
// answer.
QCoro::Task<> showAddOrEditPrintDialog(QWidget *context, AppContext &access, std::optional<int> index) {
    Q_UNUSED(index);
    openPlaceholder(context, access, u"showAddOrEditPrintDialog"_s);
    co_return;
}


} // namespace kavrin
