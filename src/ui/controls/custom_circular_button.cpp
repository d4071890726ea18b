/*
 * Draws a numbered circle with an optional close badge and turns one button click into one of two
 * signals. Pointer moves set the hover state, which decides whether the badge shows and can be
 * hit. A mouse press records its target before the base class handles it; hit testing then holds
 * the release to that target, and the click handler picks the signal from it.
 */
#include "ui/controls/custom_circular_button.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kavrin {

CustomCircularButton::CustomCircularButton(int number, bool selected, bool showClose,
                                           QWidget *parent)
    : Pressable(parent), number_(number), showClose_(showClose) {
    keepCheckedForOwner();
    setOwnerChecked(selected);
    setAccessibleName(QString::number(number_));
    setMouseTracking(true);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Reads and clears the target before either signal goes out. A click that no mouse press
        // began, such as one from the keyboard, finds none here and counts as a tap on the circle.
        if (std::exchange(pressed_, Target::none) == Target::close) {
            emit closeTapped();
        } else {
            emit tapped();
        }
    });
}

void CustomCircularButton::setSelected(bool selected) { setOwnerChecked(selected); }

QSize CustomCircularButton::sizeHint() const {
    // 8 + 25 + 6 = 39 wide and 6 + 25 + 10 = 41 high.
    return {kBleed.left() + kDiameter + kBleed.right(), kBleed.top() + kDiameter + kBleed.bottom()};
}

QRect CustomCircularButton::circleBox() const {
    return {kBleed.left(), kBleed.top(), kDiameter, kDiameter};
}

QRect CustomCircularButton::closeBadgeBox() const {
    const QRect circle = circleBox();
    // QRect::right() is one less than left plus width, hence the + 1: 32 + 1 + 2 - 10 = 25 across
    // and 6 - 2 = 4 down.
    return {circle.right() + 1 + kBadgeOverhang - kBadgeSize, circle.top() - kBadgeOverhang,
            kBadgeSize, kBadgeSize};
}

QRect CustomCircularButton::closeHitBox() const {
    QRect box(0, 0, kCloseIconSize, kCloseIconSize);
    box.moveCenter(closeBadgeBox().center());
    return box;
}

// The badge is tested first because it overlaps the circle. The circle is hit by distance from its
// centre, so the corners of its box count as none.
CustomCircularButton::Target CustomCircularButton::targetAt(QPointF pos) const {
    if (isCloseBadgeVisible() && QRectF(closeHitBox()).contains(pos)) {
        return Target::close;
    }
    const QRectF circle = circleBox();
    const QPointF d = pos - circle.center();
    const qreal r = kDiameter / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r ? Target::circle : Target::none;
}

void CustomCircularButton::setHovered(bool hovered) {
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
    p.setBrush(isSelected() ? theme.colorScheme.primary : hig.translucentFill);
    p.drawEllipse(circle.center(), r, r);

    p.setFont(zeltaFont(15, QFont::Bold));
    p.setPen(hig.primaryLabel);
    p.drawText(circle, Qt::AlignCenter, QString::number(number_));

    if (isCloseBadgeVisible()) {
        const QRectF badge = closeBadgeBox();
        paintCircleShadow(p, badge.center(), kBadgeSize / 2.0, QColor(0, 0, 0, 138), 2, 0,
                          QPointF());
        paintCloseGlyph(p, closeHitBox(), hig.primaryLabel);
    }
    if (focusRingShown()) {
        paintFocusRing(p, this, circle.adjusted(-3, -3, 3, 3), r + 3);
    }
}

// A press on the badge released over the circle is therefore no click, and neither is the reverse.
bool CustomCircularButton::hitButton(const QPoint &pos) const {
    // Once pressed, the release must land on the same target.
    const Target at = targetAt(pos);
    return at != Target::none && (pressed_ == Target::none || at == pressed_);
}

void CustomCircularButton::mouseMoveEvent(QMouseEvent *event) {
    // Over the circle's box, or over the badge while it shows, counts as over the button.
    const QPointF pos = event->position();
    // The visibility test still sees the previous hover state, so the badge's overhang can keep
    // the hover alive but not start it.
    setHovered(QRectF(circleBox()).contains(pos) ||
               (isCloseBadgeVisible() && QRectF(closeHitBox()).contains(pos)));
    setCursor(targetAt(pos) == Target::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
    Pressable::mouseMoveEvent(event);
}

void CustomCircularButton::leaveEvent(QEvent *event) {
    setHovered(false);
    Pressable::leaveEvent(event);
}

void CustomCircularButton::mousePressEvent(QMouseEvent *event) {
    // Set before the base handler runs, so that a hit test made there already sees the target.
    pressed_ = event->button() == Qt::LeftButton ? targetAt(event->position()) : Target::none;
    Pressable::mousePressEvent(event);
    if (!isDown()) {
        pressed_ = Target::none;
    }
}

void CustomCircularButton::mouseReleaseEvent(QMouseEvent *event) {
    // The base handler goes first, since a click it raises still has to read the pressed target.
    Pressable::mouseReleaseEvent(event);
    if (!isDown()) {
        pressed_ = Target::none;
    }
}

void CustomCircularButton::keyPressEvent(QKeyEvent *event) {
    // Needs only showClose_, not a visible badge, so it works without the pointer over the button.
    if (showClose_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        emit closeTapped();
        return;
    }
    Pressable::keyPressEvent(event);
}

} // namespace kavrin
