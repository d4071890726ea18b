#include "features/session/session_dialogs.h"

#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

void openPlaceholder(QWidget *context, AppContext &appContext, const QString &name) {
    if (Navigator *root = appContext.navigatorKey.currentState()) {
        root->showPopup(new PlaceholderDialog(name));
        return;
    }
    auto *dialog = new PlaceholderDialog(name, context != nullptr ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

void sessionDialogProTools(QWidget *context, AppContext &appContext) {
    openPlaceholder(context, appContext, u"sessionDialogProTools"_s);
}

void sessionDialogLogicPro(QWidget *context, AppContext &appContext) {
    openPlaceholder(context, appContext, u"sessionDialogLogicPro"_s);
}

void sessionDialogNone(QWidget *context, AppContext &appContext) {
    openPlaceholder(context, appContext, u"sessionDialogNone"_s);
}

void sessionDialogAll(QWidget *context, AppContext &appContext) {
    openPlaceholder(context, appContext, u"sessionDialogAll"_s);
}

void sessionDialogProToolsBatchImport(QWidget *context, AppContext &appContext) {
    openPlaceholder(context, appContext, u"sessionDialogProToolsBatchImport"_s);
}

} // namespace kavrin
