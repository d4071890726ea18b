/*
 * Draws a check box and turns a click or the space bar into a request for the opposite value. Both
 * inputs end in toggle(), which calls the callback but leaves value_ alone; the picture changes
 * once setValue is called. Whether a callback is set decides the cursor, the focus policy, the
 * fading and whether input has an effect.
 */
#include "shared/controls/zelta_checkbox.h"

#include "shared/theme/zelta_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrin {

ZeltaCheckbox::ZeltaCheckbox(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), value_(value) {
    setFixedSize(sizeHint());
    // Goes through the setter so that cursor and focus policy match the callback from the start.
    setOnChanged(std::move(onChanged));
}

void ZeltaCheckbox::setValue(bool value) {
    if (value_ != value) {
        value_ = value;
        update();
    }
}

void ZeltaCheckbox::setOnChanged(std::function<void(bool)> onChanged) {
    onChanged_ = std::move(onChanged);
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A box without a callback is left out of the tab order.
    setFocusPolicy(isInteractive() ? Qt::TabFocus : Qt::NoFocus);
    update();
}

QSize ZeltaCheckbox::sizeHint() const { return {kSize, kSize}; }

QRect ZeltaCheckbox::boxRect() const {
    // Centres the box in the widget: (32 - 18) / 2 leaves 7 on each side, where the hover circle
    // shows.
    return {(kSize - kBoxSize) / 2, (kSize - kBoxSize) / 2, kBoxSize, kBoxSize};
}

void ZeltaCheckbox::paintEvent(QPaintEvent *) {
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isInteractive()) {
        // A box that cannot change reads as faded.
        p.setOpacity(0.38);
    }
    if (isInteractive() && (hovered_ || pressed_)) {
        p.setPen(Qt::NoPen);
        p.setBrush(hig.hairline);
        p.drawEllipse(QRectF(rect()));
    }
    const QRectF box = boxRect();
    QPainterPath shape;
    if (value_) {
        shape.addRoundedRect(box, kRadius, kRadius);
        p.fillPath(shape, hig.brandAccentSoft);
        // The check mark on an 18-unit box.
        const qreal u = box.width() / 18.0;
        // The box is 18 wide, so u is 1 and the mark runs from (4, 9.5) down to (7.5, 13) and up
        // to (14, 5.5), measured from the box's corner.
        QPainterPath check;
        check.moveTo(box.left() + 4 * u, box.top() + 9.5 * u);
        check.lineTo(box.left() + 7.5 * u, box.top() + 13 * u);
        check.lineTo(box.left() + 14 * u, box.top() + 5.5 * u);
        p.strokePath(check, QPen(hig.primaryLabel, 2 * u, Qt::SolidLine, Qt::SquareCap,
                                 Qt::MiterJoin));
    } else {
        // A stroke is centred on its path, so moving the path in by half its width, 0.75, keeps
        // the outline inside the box.
        const qreal inset = kOutlineWidth / 2;
        shape.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
        p.strokePath(shape, QPen(hig.opaqueSeparator, kOutlineWidth));
    }
}

void ZeltaCheckbox::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ZeltaCheckbox::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ZeltaCheckbox::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton && isInteractive();
    update();
}

void ZeltaCheckbox::mouseReleaseEvent(QMouseEvent *event) {
    // Worked out before pressed_ is cleared below. Releasing outside the widget cancels the tap.
    const bool tap = pressed_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (tap) {
        toggle();
    }
}

void ZeltaCheckbox::keyPressEvent(QKeyEvent *event) {
    // Space is consumed here even when the box can't be toggled; other keys go on to QWidget.
    if (event->key() == Qt::Key_Space) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZeltaCheckbox::toggle() {
    if (!isInteractive()) {
        return;
    }
    // The callback may call setOnChanged and so replace onChanged_ while it runs; the copy keeps
    // the running function alive.
    const auto onChanged = onChanged_;
    onChanged(!value_);
}

} // namespace kavrin
