/*
 * Draws a check box whose state belongs to its owner: a tap calls onChanged with the opposite
 * flag, and the tick moves only through setValue. Whether an action is set decides the cursor, the
 * focus policy, the enabled state, the opacity and the hover circle. The box itself is painted by
 * a static function that needs no widget and keeps its drawings under a key.
 */
#include "ui/controls/zelta_checkbox.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrin {

ZeltaCheckbox::ZeltaCheckbox(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : Pressable(parent) {
    keepCheckedForOwner();
    setOwnerChecked(value);
    setFixedSize(sizeHint());
    // Going through the setter also sets up the disabled look and behaviour when the action is
    // empty.
    setOnChanged(std::move(onChanged));
}

void ZeltaCheckbox::setOnChanged(std::function<void(bool)> onChanged) {
    // Stored first, since isInteractive reads it for the settings below.
    onChanged_ = std::move(onChanged);
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(isInteractive() ? Qt::TabFocus : Qt::NoFocus);
    setEnabled(isInteractive());
    update();
}

QSize ZeltaCheckbox::sizeHint() const { return {kSize, kSize}; }

QRect ZeltaCheckbox::boxRect() const {
    // Centres the box: (32 - 18) / 2 leaves 7 px on each side.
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
    if (isInteractive() && (isHovered() || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(hig.hairline);
        p.drawEllipse(QRectF(rect()));
    }
    paintBox(p, QRectF(boxRect()), value(), hig);
    if (focusRingShown()) {
        paintFocusRing(p, this, QRectF(rect()), kSize / 2.0);
    }
}

void ZeltaCheckbox::paintBox(QPainter &painter, const QRectF &box, bool checked, const AppleHigTheme &hig) {
    // The key holds the state and the colours that the drawing below reads. A colour newly used
    // there has to join the key, or a drawing kept from another theme could be shown.
    const QString key = checked ? shapeKey(u"checkBox:on", {double(hig.brandAccentSoft.rgba()), double(hig.primaryLabel.rgba())})
                                : shapeKey(u"checkBox:off", {double(hig.opaqueSeparator.rgba())});
    paintCachedShape(painter, box, key, [&](QPainter &p, const QRectF &shapeBox) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        if (checked) {
            shape.addRoundedRect(shapeBox, kRadius, kRadius);
            p.fillPath(shape, hig.brandAccentSoft);
            // The check mark on an 18-unit box.
            const qreal u = shapeBox.width() / 18.0;
            QPainterPath check;
            // On a box 18 wide u is 1; on one 36 wide it is 2, and the points and the pen width
            // double with it.
            check.moveTo(shapeBox.left() + 4 * u, shapeBox.top() + 9.5 * u);
            check.lineTo(shapeBox.left() + 7.5 * u, shapeBox.top() + 13 * u);
            check.lineTo(shapeBox.left() + 14 * u, shapeBox.top() + 5.5 * u);
            p.strokePath(check, QPen(hig.primaryLabel, 2 * u, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        } else {
            // A stroke is centred on its path, so moving the path in by half the width, 0.75,
            // keeps the outline's outer edge on the box's edge.
            const qreal inset = kOutlineWidth / 2;
            shape.addRoundedRect(shapeBox.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
            p.strokePath(shape, QPen(hig.opaqueSeparator, kOutlineWidth));
        }
        p.restore();
    });
}

void ZeltaCheckbox::nextCheckState() {
    // Calling an empty std::function would throw.
    if (!isInteractive()) {
        return;
    }
    // A copy: the owner may replace the action while it runs.
    const auto onChanged = onChanged_;
    onChanged(!value());
}

} // namespace kavrin
