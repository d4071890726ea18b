#include "ui/shell/pro_tools_english_dialog.h"

#include "ui/controls/dialog_text_label.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

QString setProToolsToEnglishBody() {
    return u"Zelta automates Pro Tools through its English menu names, so automation can't run while Pro Tools "
           u"is set to another language.\n\n"
           u"Set Pro Tools to English (System Settings → General → Language & Region, add Pro Tools under "
           u"“Applications” and choose English — or change your Mac's language), then restart Pro Tools and try "
           u"again."_s;
}

namespace {

QLabel *textLabel(const QString &name, const QString &text, const QFont &font, const QColor &color,
                  QWidget *parent) {
    QLabel *label = dialogTextLabel(name, font, color, ProToolsEnglishDialog::kTextWidth, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

ProToolsEnglishDialog::ProToolsEnglishDialog(QWidget *parent)
    : PopupBackdrop(new DialogCard(ProToolsEnglishDialog::kRadius), parent) {
    setWindowTitle(QString::fromUtf8(setProToolsToEnglishTitle));
    const ZeltaTheme theme = themeOf(parent);
    QWidget *card = content();
    card->setObjectName(u"card"_s);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(12);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(
        textLabel(u"title"_s, windowTitle(), zeltaFont(17, QFont::DemiBold), theme.colorScheme.onSurface, card));
    QLabel *body = textLabel(u"message"_s, setProToolsToEnglishBody(), zeltaFont(kFontSize),
                             theme.colorScheme.onSurfaceVariant, card);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    layout->addSpacing(8);

    auto *row = new QHBoxLayout();
    row->addStretch();
    auto *ok = new ZeltaTextButton(u"OK"_s, ZeltaTextButtonVariant::primary, Sizes::md, [this] { accept(); }, card);
    ok->setObjectName(u"OK"_s);
    row->addWidget(ok);
    layout->addLayout(row);
    ok->setFocus();
}

QCoro::Task<> showProToolsEnglishDialog(AppContext &context) {
    Navigator *navigator = context.navigatorKey.currentState();
    if (navigator == nullptr) {
        co_return;
    }
    auto *dialog = new ProToolsEnglishDialog;
    navigator->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin
