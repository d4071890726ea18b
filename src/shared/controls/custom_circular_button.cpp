/*
 * Draws a round numbered button with an optional close badge at its top right, and tells taps on
 * the two apart. The box methods derive their geometry from one another: the badge from the
 * circle, and the badge's hit area from the badge. Painting and hit testing both use these boxes,
 * so they stay in step. A press stores its target, and the release emits a signal only if it lands
 * on the same target.
 */
#include "shared/controls/custom_circular_button.h"

#include "shared/theme/painting.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace kavrin {

CustomCircularButton::CustomCircularButton(int number, bool selected, bool showClose,
                                           QWidget *parent)
    : QWidget(parent), number_(number), selected_(selected), showClose_(showClose) {
    // Without tracking, Qt sends move events only while a button is held, and hover and cursor
    // would not follow the pointer.
    setMouseTracking(true);
    setFixedSize(sizeHint());
}

void CustomCircularButton::setNumber(int number) {
    number_ = number;
    update();
}

void CustomCircularButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void CustomCircularButton::setShowClose(bool showClose) {
    showClose_ = showClose;
    update();
}

QSize CustomCircularButton::sizeHint() const {
    // The bleed leaves room round the circle for the shadow and the overhanging badge, as a widget
    // can't paint outside its own rectangle.
    return {kBleed.left() + kDiameter + kBleed.right(), kBleed.top() + kDiameter + kBleed.bottom()};
}

QRect CustomCircularButton::circleBox() const {
    return {kBleed.left(), kBleed.top(), kDiameter, kDiameter};
}

QRect CustomCircularButton::closeBadgeBox() const {
    const QRect circle = circleBox();
    // QRect::right() is the last column inside the box, hence the + 1 to reach the true edge. The
    // badge's right side then lies kBadgeOverhang beyond the circle's box, just as its top lies
    // that far above it.
    return {circle.right() + 1 + kBadgeOverhang - kBadgeSize, circle.top() - kBadgeOverhang,
            kBadgeSize, kBadgeSize};
}

QRect CustomCircularButton::closeHitBox() const {
    // The hit area has the size of the close icon and is centred on the badge; the glyph is
    // painted into this same box.
    QRect box(0, 0, kCloseIconSize, kCloseIconSize);
    box.moveCenter(closeBadgeBox().center());
    return box;
}

CustomCircularButton::Target CustomCircularButton::targetAt(QPointF pos) const {
    // The badge is tested first because it overlaps the circle's box; a point within both belongs
    // to the badge.
    if (isCloseBadgeVisible() && QRectF(closeHitBox()).contains(pos)) {
        return Target::close;
    }
    const QRectF circle = circleBox();
    const QPointF d = pos - circle.center();
    const qreal r = kDiameter / 2.0;
    // Comparing squared distances avoids a square root; a point exactly on the rim still counts as
    // the circle.
    return d.x() * d.x() + d.y() * d.y() <= r * r ? Target::circle : Target::none;
}

void CustomCircularButton::setHovered(bool hovered) {
    // Move events come in quick succession, so only a real change asks for a repaint.
    if (hovered_ != hovered) {
        hovered_ = hovered;
        update();
    }
}

void CustomCircularButton::paintEvent(QPaintEvent *) {
    const ZeltaTheme theme = themeOf(this);
    const AppleHigTheme hig = theme.hig.value_or(AppleHigTheme::defaults());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF circle = circleBox();
    const qreal r = kDiameter / 2.0;
    paintCircleShadow(p, circle.center(), r, QColor(0, 0, 0, 51), 5, 1, QPointF(0, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? theme.colorScheme.primary : hig.translucentFill);
    p.drawEllipse(circle.center(), r, r);

    p.setFont(zeltaFont(15, QFont::Bold));
    p.setPen(hig.primaryLabel);
    p.drawText(circle, Qt::AlignCenter, QString::number(number_));

    // Painted after the circle and number so that the badge lies on top of them.
    if (isCloseBadgeVisible()) {
        const QRectF badge = closeBadgeBox();
        paintCircleShadow(p, badge.center(), kBadgeSize / 2.0, QColor(0, 0, 0, 138), 2, 0,
                          QPointF());
        paintCloseGlyph(p, closeHitBox(), hig.primaryLabel);
    }
}

void CustomCircularButton::mouseMoveEvent(QMouseEvent *event) {
    // Over the circle's box, or over the badge while it shows, counts as over the button.
    const QPointF pos = event->position();
    setHovered(QRectF(circleBox()).contains(pos) ||
               (isCloseBadgeVisible() && QRectF(closeHitBox()).contains(pos)));
    // The cursor follows the exact target, the hover the whole box: in an empty corner of the box
    // the button is hovered but keeps the arrow.
    setCursor(targetAt(pos) == Target::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CustomCircularButton::leaveEvent(QEvent *event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void CustomCircularButton::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton ? targetAt(event->position()) : Target::none;
}

void CustomCircularButton::mouseReleaseEvent(QMouseEvent *event) {
    const Target pressed = pressed_;
    // Cleared before any signal goes out, so a release ends the press whether or not it counts as
    // a tap.
    pressed_ = Target::none;
    if (event->button() != Qt::LeftButton || pressed == Target::none ||
        targetAt(event->position()) != pressed) {
        return;
    }
    if (pressed == Target::close) {
        emit closeTapped();
    } else {
        emit tapped();
    }
}

} // namespace kavrin
