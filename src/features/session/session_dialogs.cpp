#include "features/session/session_dialogs.h"

#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

void openPlaceholder(QWidget *context, const QString &name) {
    if (Navigator *root = navigatorKey.currentState()) {
        root->showPopup(new PlaceholderDialog(name));
        return;
    }
    auto *dialog = new PlaceholderDialog(name, context != nullptr ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

void sessionDialogProTools(QWidget *context, AppContext &) {
    openPlaceholder(context, u"sessionDialogProTools"_s);
}

void sessionDialogLogicPro(QWidget *context, AppContext &) {
    openPlaceholder(context, u"sessionDialogLogicPro"_s);
}

void sessionDialogNone(QWidget *context, AppContext &) {
    openPlaceholder(context, u"sessionDialogNone"_s);
}

void sessionDialogAll(QWidget *context, AppContext &) {
    openPlaceholder(context, u"sessionDialogAll"_s);
}

} // namespace kavrin
