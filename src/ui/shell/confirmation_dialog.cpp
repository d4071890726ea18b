/*
 * Turns a set of texts into a question and its answer into a bool. The dialog fills its card
 * through DialogBuilder, whose two buttons close it as Accepted or Rejected; the waiting coroutine
 * resumes once that result arrives and returns true for Accepted alone.
 */
#include "ui/shell/confirmation_dialog.h"

#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace kavrin {

ConfirmationDialog::ConfirmationDialog(const ConfirmationTexts &texts, QWidget *parent)
    : PopupBackdrop(new DialogCard(kRadius), parent) {
    // Set before the builder runs, because addTitle() takes its text from the window title.
    setWindowTitle(texts.title);
    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.padding = {kPadding, kPadding, kPadding, kPadding}, .spacing = 16});
    build.addTitle(zeltaFont(texts.titlePointSize, QFont::DemiBold), kTextWidth);
    build.addMessage(texts.message, zeltaFont(14), kTextWidth);
    build.addButtonRow({build.button(u"cancel"_s, texts.cancelLabel, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                     QDialog::Rejected, kButtonWidth),
                        build.button(u"confirm"_s, texts.confirmLabel, ZeltaTextButtonVariant::primary, Sizes::sm,
                                     QDialog::Accepted, kButtonWidth)});
}

QCoro::Task<bool> showConfirmationDialog(QWidget *anchor, AppContext &context, ConfirmationTexts texts) {
    return showConfirmationDialog(anchor, context.navigatorKey, std::move(texts));
}

QCoro::Task<bool> showConfirmationDialog(QWidget *anchor, NavigatorKey &rootKey, ConfirmationTexts texts) {
    Navigator *root = rootKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return false;
    }
    auto *dialog = new ConfirmationDialog(texts, root);
    root->showPopup(dialog);
    // A dialog destroyed without finishing counts as Rejected in waitForRouteLeft(), so leaving
    // that way answers false, like Cancel.
    co_return co_await waitForRouteLeft(dialog) == QDialog::Accepted;
}

} // namespace kavrin
