#include "ui/shell/confirmation_dialog.h"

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

ConfirmationDialog::ConfirmationDialog(const ConfirmationTexts &texts, QWidget *parent)
    : PopupBackdrop(new DialogCard(kRadius), parent) {
    setWindowTitle(texts.title);
    const ZeltaTheme theme = themeOf(parent);
    QWidget *card = content();
    card->setObjectName(u"card"_s);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(16);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QLabel *title = dialogTextLabel(u"title"_s, zeltaFont(texts.titlePointSize, QFont::DemiBold),
                                    theme.colorScheme.onSurface, kTextWidth, card);
    title->setTextFormat(Qt::PlainText);
    title->setText(texts.title);
    layout->addWidget(title);
    QLabel *message = dialogTextLabel(u"message"_s, zeltaFont(14), theme.colorScheme.onSurfaceVariant, kTextWidth, card);
    message->setTextFormat(Qt::PlainText);
    message->setText(texts.message);
    layout->addWidget(message);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new ZeltaTextButton(texts.cancelLabel, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                       [this] { reject(); }, card);
    cancel->setObjectName(u"cancel"_s);
    cancel->setFixedWidth(kButtonWidth);
    auto *confirm = new ZeltaTextButton(texts.confirmLabel, ZeltaTextButtonVariant::primary, Sizes::sm,
                                        [this] { accept(); }, card);
    confirm->setObjectName(u"confirm"_s);
    confirm->setFixedWidth(kButtonWidth);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
}

QCoro::Task<bool> showConfirmationDialog(QWidget *anchor, AppContext &context, ConfirmationTexts texts) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return false;
    }
    auto *dialog = new ConfirmationDialog(texts, root);
    root->showPopup(dialog);
    co_return co_await waitForRouteLeft(dialog) == QDialog::Accepted;
}

} // namespace kavrin
