/*
 * Lays out a titled card around widgets handed in by the caller and paints its rounded frame. The
 * constructor builds everything once: the title row, the divider, then the content. The frame is
 * drawn in paintEvent beneath the child widgets, and the layout margins keep them clear of it.
 */
#include "features/export/internal/print_settings_card.h"

#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

PrintSettingsCard::PrintSettingsCard(const QString &title, QWidget *child, QWidget *trailing, QWidget *parent)
    : QWidget(parent), title_(title), child_(child), trailing_(trailing) {
    setObjectName(u"printSettingsCard"_s);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const AppleHigTheme hig = appTheme(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(12);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(u"printSettingsCardTitle"_s);
    // A title containing markup characters is shown as written.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(zeltaFont(15, QFont::Bold));
    heading->setStyleSheet(u"color: %1;"_s.arg(cssColor(hig.primaryLabel)));
    row->addWidget(heading);
    // Takes up the spare width, which pushes the trailing control to the right end.
    row->addStretch();
    if (trailing_ != nullptr) {
        // The card becomes the Qt parent, so it deletes the control along with itself. The same
        // holds for `child`.
        trailing_->setParent(this);
        row->addWidget(trailing_);
    }
    layout->addLayout(row);

    auto *divider = new QFrame(this);
    divider->setObjectName(u"printSettingsCardDivider"_s);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background-color: %1; border: none;"_s.arg(cssColor(hig.separatorLine)));
    layout->addWidget(divider);

    // A null child leaves a card with just its title row and divider.
    if (child_ != nullptr) {
        child_->setParent(this);
        layout->addWidget(child_);
    }
}

void PrintSettingsCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppleHigTheme hig = appTheme(this);
    // The thin border sits inside the widget, so neighbouring cards never overlap it.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hig.separatorLine, 1));
    p.setBrush(hig.translucentFill);
    p.drawRoundedRect(box, kRadius, kRadius);
}

} // namespace kavrin
