#include "features/export/internal/new_category_prompt.h"

#include "features/export/export_settings.h"
#include "ui/controls/dialog_text_label.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

NewCategoryPrompt::NewCategoryPrompt(QWidget *parent) : PopupBackdrop(new DialogCard(12), parent) {
    setObjectName(u"newCategoryPrompt"_s);
    setWindowTitle(u"Add a New Category?"_s);
    const ZeltaTheme theme = themeOf(parent);
    QWidget *card = content();
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QLabel *title = dialogTextLabel(u"title"_s, zeltaFont(20, QFont::DemiBold), theme.colorScheme.onSurface, 450, card);
    title->setTextFormat(Qt::PlainText);
    title->setText(u"Add a New Category?"_s);
    layout->addWidget(title);
    QLabel *body = dialogTextLabel(u"message"_s, zeltaFont(14), theme.colorScheme.onSurfaceVariant, 450, card);
    body->setTextFormat(Qt::PlainText);
    body->setText(u"To add a new category, you will be redirected to the export settings, where you can create "
                  u"categories and link sourcing routes."_s);
    body->setFixedSize(450, 88);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(body);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    auto *cancel = new ZeltaTextButton(u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, [this] { reject(); },
                                       card);
    cancel->setObjectName(u"cancel"_s);
    cancel->setFixedSize(109, 30);
    auto *add = new ZeltaTextButton(u"Add category"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                    [this] { accept(); }, card);
    add->setObjectName(u"addCategory"_s);
    add->setFixedSize(125, 30);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    layout->addLayout(buttons);
}

QCoro::Task<> showDecisionDialog(QWidget *anchor, AppContext &context) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return;
    }
    auto *prompt = new NewCategoryPrompt(root);
    root->showPopup(prompt);
    if (co_await waitForRouteLeft(prompt) == QDialog::Accepted) {
        startDetachedShown(context, goToExportSettings(context));
    }
}

QCoro::Task<> goToExportSettings(AppContext &context) {
    if (Navigator *root = context.navigatorKey.currentState()) {
        root->popToFirst();
    }
    co_await showExportSettings(context);
}

} // namespace kavrin
