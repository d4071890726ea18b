/*
 * Builds the frame shared by settings sections, with a title and a hairline above a body widget,
 * and paints a translucent rounded background under them. wrapRow() makes a typical body: it may
 * be created without a parent, because the card's constructor adopts the body it is given.
 */
#include "features/kit/settings_card.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

// `child` may be null, which leaves a card of title and separator; otherwise the card becomes its
// parent and deletes it along with itself.
SettingsCard::SettingsCard(const QString &title, QWidget *child, QWidget *parent)
    : QWidget(parent), child_(child) {
    setObjectName(u"settingsCard"_s);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const AppleHigTheme hig = appTheme(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(12);
    title_ = new QLabel(title, this);
    title_->setObjectName(u"settingsCardTitle"_s);
    // Plain text keeps a title with characters such as < or & from being read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(zeltaFont(15, QFont::Bold));
    title_->setStyleSheet(u"color: %1;"_s.arg(cssColor(hig.primaryLabel)));
    layout->addWidget(title_, 0, Qt::AlignLeft);

    auto *separator = new QFrame(this);
    separator->setObjectName(u"settingsCardSeparator"_s);
    // With the border off, the one-pixel background is the line itself.
    separator->setFixedHeight(1);
    separator->setStyleSheet(u"background-color: %1; border: none;"_s.arg(cssColor(hig.separatorSoft)));
    layout->addWidget(separator);

    if (child_ != nullptr) {
        child_->setParent(this);
        layout->addWidget(child_);
    }
}

// The label holds the only copy of the title.
QString SettingsCard::title() const { return title_->text(); }

void SettingsCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    fillRoundedRect(p, QRectF(rect()), kRadius, appTheme(this).translucentFill);
}

QWidget *wrapRow(const std::vector<QWidget *> &widgets, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(u"wrapRow"_s);
    auto *layout = new WrapLayout(row);
    for (QWidget *widget : widgets) {
        layout->addWidget(widget);
    }
    return row;
}

} // namespace kavrin
