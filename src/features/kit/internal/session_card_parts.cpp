/*
 * Paints the small parts of an import session's card: badge, expand arrow, step icon, background
 * and the header's focus ring. The badge, arrow, icon and card take what they show in their
 * constructors, and their paint events draw from it with colours read from the current theme or
 * the card's look. Moving rings are child ZeltaSpinner widgets, which Qt draws over whatever the
 * parent has painted. Several parts also publish their state as dynamic properties, readable
 * without looking at pixels.
 */
#include "features/kit/internal/session_card_parts.h"

#include "ui/controls/zelta_spinner.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// The tick inside a filled circle keeps a fifth of the circle clear on each side.
void paintCheck(QPainter &p, const QRectF &circle, const QColor &color, qreal stroke) {
    // A circle 30 wide gives an inset of 6 and leaves the tick a box 18 wide.
    const qreal inset = circle.width() / 5;
    paintCheckGlyph(p, circle.adjusted(inset, inset, -inset, -inset), color, stroke);
}

} // namespace

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(parent);
    // QLabel's default format guesses whether a text is rich, so a name containing markup would be
    // rendered instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

SessionBadge::SessionBadge(SessionCardState state, int number, QWidget *parent)
    : QWidget(parent), state_(state), number_(number) {
    setObjectName(u"sessionBadge"_s);
    setFixedSize(kSize, kSize);
    // Active, failed and other badges all publish their number here; only the fill colour tells
    // those three apart.
    setProperty("badge", state == SessionCardState::opening     ? u"ring"_s
                         : state == SessionCardState::completed ? u"check"_s
                                                                : QString::number(number));
    if (state == SessionCardState::opening) {
        // The spinner belongs to the badge as its child. Halving the space left beside its 18
        // pixels centres it.
        auto *ring = new ZeltaSpinner(18, 2, this, appTheme(this).primaryLabel);
        ring->move((kSize - 18) / 2, (kSize - 18) / 2);
    }
}

void SessionBadge::paintEvent(QPaintEvent *) {
    const AppleHigTheme colors = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kSize, kSize);
    p.setPen(Qt::NoPen);
    switch (state_) {
    // Paints only the disc; the spinner made in the constructor turns on top of it.
    case SessionCardState::opening:
        p.setBrush(colors.brandAccent);
        p.drawEllipse(box);
        break;
    case SessionCardState::completed:
        p.setBrush(colors.successGreen);
        p.drawEllipse(box);
        paintCheck(p, box, colors.primaryLabel, 2.5);
        break;
    case SessionCardState::active:
    case SessionCardState::failed:
    case SessionCardState::other:
        p.setBrush(state_ == SessionCardState::active   ? colors.brandAccent
                   : state_ == SessionCardState::failed ? colors.errorRed
                                                        : colors.separatorSoft);
        p.drawEllipse(box);
        p.setPen(colors.primaryLabel);
        p.setFont(zeltaFont(14, QFont::DemiBold));
        p.drawText(box, Qt::AlignCenter, QString::number(number_));
        break;
    }
}

ExpandArrow::ExpandArrow(bool up, QWidget *parent) : QWidget(parent), up_(up) {
    setObjectName(u"expandArrow"_s);
    setProperty("up", up);
    setFixedSize(20, 20);
}

void ExpandArrow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(appTheme(this).secondaryLabel, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal mid = height() / 2.0;
    // Widget y grows downwards. At height 20 `mid` is 10, so an up arrow runs (5,13), (10,7),
    // (15,13) with its tip at the top, and a down arrow runs (5,7), (10,13), (15,7).
    const qreal rise = up_ ? -3 : 3;
    QPainterPath chevron;
    chevron.moveTo(5, mid - rise);
    chevron.lineTo(10, mid + rise);
    chevron.lineTo(15, mid - rise);
    p.drawPath(chevron);
}

StepIcon::StepIcon(MultiImportBatchProcessRow::Icon icon, QWidget *parent) : QWidget(parent), icon_(icon) {
    setObjectName(u"stepIcon"_s);
    setFixedSize(kSize, kSize);
    if (icon == MultiImportBatchProcessRow::Icon::ring) {
        // Fills the whole icon and is owned by it as a child, so paintEvent has nothing to add for
        // a ring.
        new ZeltaSpinner(kSize, 2, this);
    }
}

void StepIcon::paintEvent(QPaintEvent *) {
    if (icon_ == MultiImportBatchProcessRow::Icon::ring) {
        return;
    }
    const AppleHigTheme colors = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel margin leaves room for the outlines below: a pen 1.5 wide reaches 0.75 beyond
    // the box and would otherwise be clipped.
    const QRectF box(1, 1, kSize - 2, kSize - 2);
    if (icon_ == MultiImportBatchProcessRow::Icon::check) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.successGreen);
        p.drawEllipse(box);
        paintCheck(p, box, colors.primaryLabel, 2);
    } else if (icon_ == MultiImportBatchProcessRow::Icon::failed) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.errorRed);
        p.drawEllipse(box);
        // A quarter on each side leaves the cross half the circle's width, a little less than the
        // tick gets.
        const qreal inset = box.width() / 4;
        paintCloseGlyph(p, box.adjusted(inset, inset, -inset, -inset), colors.primaryLabel);
    } else if (icon_ == MultiImportBatchProcessRow::Icon::skipped) {
        // A dash in the empty circle: the step was passed over, not done.
        p.setPen(QPen(colors.tertiaryLabel, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        p.setPen(QPen(colors.secondaryLabel, 2, Qt::SolidLine, Qt::RoundCap));
        // Runs from 30 to 70 percent of the circle's width, clear of the outline.
        p.drawLine(QPointF(box.left() + box.width() * 0.3, box.center().y()),
                   QPointF(box.right() - box.width() * 0.3, box.center().y()));
    } else {
        // What remains is a step that has not ended, shown as an empty circle.
        p.setPen(QPen(colors.tertiaryLabel, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
    }
}

SessionCard::SessionCard(const SessionCardLook &look, QWidget *parent) : QWidget(parent), look_(look) {
    setObjectName(u"sessionCard"_s);
    setProperty("background", look.background);
    // Without a border the value is an invalid QVariant, which reads the same as a property that
    // was never set.
    setProperty("border", look.border ? QVariant(*look.border) : QVariant());
}

void SessionCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(look_.background);
    if (look_.border) {
        p.setPen(QPen(*look_.border, 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    // The half-pixel inset puts the centre of the one-pixel border in the middle of the edge
    // pixels, so the line stays sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

CardHeader::CardHeader(QWidget *parent) : Pressable(parent) {
    setObjectName(u"sessionCardHeader"_s);
    setCursor(Qt::PointingHandCursor);
}

// Draws nothing but the focus ring, so the card's own background stays visible behind the header.
void CardHeader::paintEvent(QPaintEvent *) {
    if (focusRingShown()) {
        QPainter p(this);
        paintFocusRing(p, this, QRectF(rect()), 8);
    }
}

} // namespace kavrin
