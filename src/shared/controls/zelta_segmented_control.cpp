/*
 * Draws a fixed-size row of segments with a thumb that slides to the selected one. selected_ and
 * hover_ hold the state, and retarget() turns them into targets for the animated values that
 * painting reads. A tap only emits the signal: selected_ stays as it is until setSelectedIndex is
 * called. hoverFills_ and labelTones_ run parallel to labels_, with one entry per segment.
 */
#include "shared/controls/zelta_segmented_control.h"

#include "shared/controls/animated_value.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrin {

namespace {
constexpr int kLabelSize = 13;
} // namespace

ZeltaSegmentedControl::ZeltaSegmentedControl(const QStringList &labels, int selectedIndex,
                                             int width, int height, QWidget *parent)
    : QWidget(parent), labels_(labels), selected_(selectedIndex), size_(width, height) {
    // The geometry is computed from size_ rather than from the widget's current size, so the two
    // have to agree.
    setFixedSize(size_);
    // Lets the hover follow the pointer with no button held.
    setMouseTracking(true);
    const auto repaint = [this] { update(); };
    // The thumb's value is a distance in pixels from the inner left edge, not an index, so it can
    // rest between two segments while it slides. It starts at its final place and doesn't slide
    // in.
    thumb_ = new AnimatedValue(selected_ * segmentWidth(), kThumbMs, QEasingCurve::OutCubic,
                               repaint, this);
    for (int i = 0; i < labels_.size(); ++i) {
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
    // Setting the same index again changes nothing, and no path through here emits the signal.
    if (index == selected_) {
        return;
    }
    selected_ = index;
    retarget();
}

// Has to run after a change to selected_ or hover_; otherwise the thumb, fills and label tones
// keep heading for the old state.
void ZeltaSegmentedControl::retarget() {
    thumb_->setTarget(selected_ * segmentWidth());
    for (int i = 0; i < labels_.size(); ++i) {
        // The selected segment never shows the hover fill.
        hoverFills_[size_t(i)]->setTarget(i == hover_ && i != selected_ ? 1 : 0);
        labelTones_[size_t(i)]->setTarget(i == selected_ ? 1 : 0);
    }
    update();
}

qreal ZeltaSegmentedControl::segmentWidth() const {
    // The 2.0 makes this a floating-point division, so the segments fill the inner width without a
    // rounding gap. No labels gives 0 instead of a division by zero.
    return labels_.isEmpty() ? 0 : (size_.width() - 2.0 * kPadding) / labels_.size();
}

qreal ZeltaSegmentedControl::thumbLeft() const { return thumb_->value(); }

QRectF ZeltaSegmentedControl::innerRect() const {
    return QRectF(QPointF(0, 0), QSizeF(size_)).adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

QRectF ZeltaSegmentedControl::segmentRect(int index) const {
    const QRectF inner = innerRect();
    return {inner.left() + index * segmentWidth(), inner.top(), segmentWidth(), inner.height()};
}

// Matches segmentRect(selected_) once the slide has ended.
QRectF ZeltaSegmentedControl::thumbRect() const {
    const QRectF inner = innerRect();
    return {inner.left() + thumbLeft(), inner.top(), segmentWidth(), inner.height()};
}

int ZeltaSegmentedControl::segmentAt(QPointF pos) const {
    for (int i = 0; i < labels_.size(); ++i) {
        // Edges count as inside, so a point on a shared border belongs to the left segment. The
        // padding round the row belongs to none and gives -1.
        if (segmentRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void ZeltaSegmentedControl::setHover(int index) {
    // Pointer moves within one segment stop here, so the animations are retargeted only when the
    // segment changes.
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

    // An index outside the labels, such as -1, means that no thumb is drawn.
    if (selected_ >= 0 && selected_ < labels_.size()) {
        QPainterPath thumb;
        // Half a pixel inwards, the outline of width 1 stays within the segment and covers whole
        // pixels where the segment's edges do.
        thumb.addRoundedRect(thumbRect().adjusted(0.5, 0.5, -0.5, -0.5), kSegmentRadius,
                             kSegmentRadius);
        p.fillPath(thumb, hig.elevatedBackground);
        p.strokePath(thumb, QPen(hig.hairline, 1));
    }

    p.setFont(zeltaFont(kLabelSize, QFont::Bold));
    // Comes after the thumb, so that the labels lie on top of it while it slides past.
    for (int i = 0; i < labels_.size(); ++i) {
        const QRectF segment = segmentRect(i);
        const qreal hover = hoverFills_[size_t(i)]->value();
        // Greater than 0 also while a segment that has lost the pointer is still fading out.
        if (hover > 0) {
            QColor fill = hig.hairline;
            fill.setAlphaF(fill.alphaF() * hover);
            QPainterPath shape;
            shape.addRoundedRect(segment, kSegmentRadius, kSegmentRadius);
            p.fillPath(shape, fill);
        }
        // A tone of 0 is the secondary colour and 1 the primary; during a change the old and new
        // labels cross-fade between them.
        p.setPen(lerpColor(hig.secondaryLabel, hig.primaryLabel, labelTones_[size_t(i)]->value()));
        p.drawText(segment, Qt::AlignCenter,
                   p.fontMetrics().elidedText(labels_[i], Qt::ElideRight, int(segment.width())));
    }
}

void ZeltaSegmentedControl::mouseMoveEvent(QMouseEvent *event) {
    setHover(segmentAt(event->position()));
}

void ZeltaSegmentedControl::leaveEvent(QEvent *event) {
    // No move event reports the pointer leaving the widget, so the hover would otherwise stay on
    // the last segment.
    setHover(-1);
    QWidget::leaveEvent(event);
}

void ZeltaSegmentedControl::mousePressEvent(QMouseEvent *event) {
    // Another button stores -1, which the release handler takes as no press.
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
}

void ZeltaSegmentedControl::mouseReleaseEvent(QMouseEvent *event) {
    const int pressed = pressed_;
    // Reset before the signal, so a listener finds no press pending.
    pressed_ = -1;
    if (event->button() == Qt::LeftButton && pressed >= 0 &&
        segmentAt(event->position()) == pressed) {
        // Sent also for the segment that is already selected; a listener that cares has to
        // compare.
        emit changed(pressed);
    }
}

} // namespace kavrin
