/*
 * Builds an alert whose two buttons only end it as Rejected or Accepted, and shows it on the root
 * navigator, where Accepted runs the caller's action before the waiting coroutine turns the result
 * into a bool.
 */
#include "features/export/internal/delete_confirmation.h"

#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace kavrin {

DeleteConfirmationDialog::DeleteConfirmationDialog(const QString &title, QWidget *parent)
    : PopupBackdrop(new DialogCard(kRadius), parent) {
    setWindowTitle(title);
    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.padding = {kPadding, kPadding, kPadding, kPadding}, .spacing = 20});
    build.addTitle(zeltaFont(16, QFont::Bold), kTextWidth)->setAlignment(Qt::AlignHCenter);
    build.addButtonRow({build.button(u"Dismiss"_s, u"Dismiss"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                     QDialog::Rejected, kButtonWidth),
                        build.button(u"Delete"_s, u"Delete"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                     QDialog::Accepted, kButtonWidth)},
                       12, Qt::AlignHCenter);
}

QCoro::Task<bool> showDeleteConfirmationDialog(QWidget *anchor, AppContext &context, std::function<void()> onDelete,
                                               QString title) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return false;
    }
    // Parented to the navigator; `anchor` is only checked for null above.
    auto *dialog = new DeleteConfirmationDialog(title, root);
    // The action runs before the alert goes, as the user saw it: inside the click on "Delete".
    QObject::connect(dialog, &QDialog::accepted, dialog, [onDelete = std::move(onDelete)] {
        // An empty function throws when called, so without an action "Delete" just closes the
        // alert, and the result is still true.
        if (onDelete) {
            onDelete();
        }
    });
    root->showPopup(dialog);
    // "Dismiss" ends as Rejected, which gives false here.
    co_return co_await waitForRouteLeft(dialog) == QDialog::Accepted;
}

} // namespace kavrin
