#include "features/export/internal/delete_confirmation.h"

#include "ui/controls/dialog_text_label.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

DeleteConfirmationDialog::DeleteConfirmationDialog(const QString &title, QWidget *parent)
    : PopupBackdrop(new DialogCard(kRadius), parent) {
    setWindowTitle(title);
    const ZeltaTheme theme = themeOf(parent);
    QWidget *card = content();
    card->setObjectName(u"card"_s);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(20);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QLabel *heading = dialogTextLabel(u"title"_s, zeltaFont(16, QFont::Bold), theme.colorScheme.onSurface, kTextWidth, card);
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setText(title);
    layout->addWidget(heading);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto *dismiss = new ZeltaTextButton(u"Dismiss"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, [this] { reject(); },
                                        card);
    dismiss->setObjectName(u"Dismiss"_s);
    dismiss->setFixedWidth(kButtonWidth);
    auto *remove = new ZeltaTextButton(u"Delete"_s, ZeltaTextButtonVariant::primary, Sizes::sm, [this] { accept(); },
                                       card);
    remove->setObjectName(u"Delete"_s);
    remove->setFixedWidth(kButtonWidth);
    buttons->addWidget(dismiss);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
}

QCoro::Task<bool> showDeleteConfirmationDialog(QWidget *anchor, AppContext &context, std::function<void()> onDelete,
                                               QString title) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return false;
    }
    auto *dialog = new DeleteConfirmationDialog(title, root);
    // The action runs before the alert goes, as the user saw it: inside the click on "Delete".
    QObject::connect(dialog, &QDialog::accepted, dialog, [onDelete = std::move(onDelete)] {
        if (onDelete) {
            onDelete();
        }
    });
    root->showPopup(dialog);
    co_return co_await waitForRouteLeft(dialog) == QDialog::Accepted;
}

} // namespace kavrin
