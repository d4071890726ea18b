/*
 * Draws equal segments with a thumb sliding behind the selected one, and reports presses without
 * selecting anything itself. A change of selection or hover goes through retarget, which hands new
 * targets to the animated values; paintEvent draws whatever those values are at the moment.
 * hoverFills_ and labelTones_ hold one value per label, in label order, and are filled only in the
 * constructor, so the number of labels has to stay the same afterwards.
 */
#include "ui/controls/zelta_segmented_control.h"

#include "ui/controls/animated_value.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrin {

namespace {
constexpr int kLabelSize = 13;
} // namespace

ZeltaSegmentedControl::ZeltaSegmentedControl(const QStringList &labels, int selectedIndex,
                                             int width, int height, QWidget *parent)
    : SegmentedPressable(labels, parent), selected_(selectedIndex), size_(width, height) {
    setFixedSize(size_);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    const auto repaint = [this] { update(); };
    // Starts at the selected segment, so the first showing has no slide. segmentWidth reads size_,
    // which the initializer list has already set.
    thumb_ = new AnimatedValue(selected_ * segmentWidth(), kThumbMs, QEasingCurve::OutCubic,
                               repaint, this);
    for (int i = 0; i < labels.size(); ++i) {
        hoverFills_.push_back(new AnimatedValue(0, kHoverMs, QEasingCurve::Linear, repaint, this));
        labelTones_.push_back(
            new AnimatedValue(i == selected_ ? 1 : 0, kLabelMs, QEasingCurve::Linear, repaint, this));
    }
}

QSize ZeltaSegmentedControl::sizeHint() const { return size_; }

void ZeltaSegmentedControl::setAnimationsEnabled(bool enabled) {
    thumb_->setAnimated(enabled);
    for (AnimatedValue *v : hoverFills_) {
        v->setAnimated(enabled);
    }
    for (AnimatedValue *v : labelTones_) {
        v->setAnimated(enabled);
    }
}

void ZeltaSegmentedControl::setSelectedIndex(int index) {
    if (index == selected_) {
        return;
    }
    // An index outside the labels is kept as it is: paintEvent then draws no thumb, and no label
    // gets the selected tone.
    selected_ = index;
    retarget();
}

void ZeltaSegmentedControl::retarget() {
    thumb_->setTarget(selected_ * segmentWidth());
    for (int i = 0; i < labels().size(); ++i) {
        // The selected segment never shows the hover fill.
        hoverFills_[size_t(i)]->setTarget(i == hover_ && i != selected_ ? 1 : 0);
        labelTones_[size_t(i)]->setTarget(i == selected_ ? 1 : 0);
    }
    update();
}

qreal ZeltaSegmentedControl::segmentWidth() const {
    // Three labels at the default width get (240 - 6) / 3 = 78 each. The check for no labels
    // avoids dividing by zero.
    return labels().isEmpty() ? 0 : (size_.width() - 2.0 * kPadding) / labels().size();
}

qreal ZeltaSegmentedControl::thumbLeft() const { return thumb_->value(); }

QRectF ZeltaSegmentedControl::innerRect() const {
    return QRectF(QPointF(0, 0), QSizeF(size_)).adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

QRectF ZeltaSegmentedControl::segmentRect(int index) const {
    const QRectF inner = innerRect();
    return {inner.left() + index * segmentWidth(), inner.top(), segmentWidth(), inner.height()};
}

QRectF ZeltaSegmentedControl::thumbRect() const {
    const QRectF inner = innerRect();
    // thumbLeft counts from the inner area, so its left edge is added. At rest on index 1 of three
    // default segments this is 3 + 78 = 81, the same as segmentRect(1).
    return {inner.left() + thumbLeft(), inner.top(), segmentWidth(), inner.height()};
}

void ZeltaSegmentedControl::setHover(int index) {
    // Moves within one segment end here, so the animations get new targets only when the pointer
    // crosses into another.
    if (hover_ == index) {
        return;
    }
    hover_ = index;
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    retarget();
}

void ZeltaSegmentedControl::paintEvent(QPaintEvent *) {
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath outer;
    outer.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size_)), kRadius, kRadius);
    p.fillPath(outer, hig.recessedFill);

    const QStringList labels = this->labels();
    if (selected_ >= 0 && selected_ < labels.size()) {
        QPainterPath thumb;
        // The half pixel puts the 1 px outline on whole pixels: an edge at 3 becomes a path at
        // 3.5, whose stroke covers 3 to 4.
        thumb.addRoundedRect(thumbRect().adjusted(0.5, 0.5, -0.5, -0.5), kSegmentRadius,
                             kSegmentRadius);
        p.fillPath(thumb, hig.elevatedBackground);
        p.strokePath(thumb, QPen(hig.hairline, 1));
    }

    p.setFont(zeltaFont(kLabelSize, QFont::Bold));
    for (int i = 0; i < labels.size(); ++i) {
        const QRectF segment = segmentRect(i);
        const qreal hover = hoverFills_[size_t(i)]->value();
        if (hover > 0) {
            QColor fill = hig.hairline;
            // Scales the colour's own alpha instead of replacing it, so an alpha of 0.2 halfway
            // through the fade is drawn at 0.1 and never exceeds 0.2.
            fill.setAlphaF(fill.alphaF() * hover);
            QPainterPath shape;
            shape.addRoundedRect(segment, kSegmentRadius, kSegmentRadius);
            p.fillPath(shape, fill);
        }
        // A tone of 0 is the secondary label colour and 1 the primary, with a blend while the
        // selection changes.
        p.setPen(lerpColor(hig.secondaryLabel, hig.primaryLabel, labelTones_[size_t(i)]->value()));
        p.drawText(segment, Qt::AlignCenter,
                   p.fontMetrics().elidedText(labels[i], Qt::ElideRight, int(segment.width())));
    }
    if (focusRingShown()) {
        // The ring follows the keyboard's segment, which need not be the selected one.
        paintFocusRing(p, this, segmentRect(keyboardIndex()), kSegmentRadius);
    }
}

void ZeltaSegmentedControl::mouseMoveEvent(QMouseEvent *event) {
    setHover(segmentAt(event->position()));
    SegmentedPressable::mouseMoveEvent(event);
}

void ZeltaSegmentedControl::leaveEvent(QEvent *event) {
    setHover(-1);
    SegmentedPressable::leaveEvent(event);
}

void ZeltaSegmentedControl::pressSegment(int index) {
    // Drops an index that names no segment, such as -1. A press on the segment already selected is
    // still reported, and selected_ stays as it is until the owner calls setSelectedIndex.
    if (index >= 0 && index < labels().size()) {
        emit changed(index);
    }
}

} // namespace kavrin
