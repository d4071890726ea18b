/*
 * Draws a row of equal segments and moves the selection to the one tapped. labels_ and fills_ run
 * in parallel, one animated fill per label, with 1 for the selected segment and 0 for the rest. A
 * completed tap changes selected_, sends the fills to their new targets and then emits the signal;
 * the animations repaint the widget as they run. Painting and hit testing share segmentRect, so a
 * tap lands on the segment that is seen.
 */
#include "shared/controls/elegant_toggle.h"

#include "shared/controls/animated_value.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrin {

namespace {
constexpr int kLabelSize = 14;
constexpr int kLabelPadding = 2;

// Used for both measuring and painting, so the size hint fits the text as drawn.
QFont labelFont() { return zeltaFont(kLabelSize, QFont::Medium); }
} // namespace

ElegantToggle::ElegantToggle(const QStringList &labels, int initialIndex, QWidget *parent)
    : QWidget(parent), labels_(labels), selected_(initialIndex) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    for (int i = 0; i < labels_.size(); ++i) {
        // Starting at the final value shows the initial selection without a fade. The widget is
        // passed along as the parent.
        fills_.push_back(new AnimatedValue(i == selected_ ? 1 : 0, kFillMs, QEasingCurve::Linear,
                                           [this] { update(); }, this));
    }
}

void ElegantToggle::setAnimationsEnabled(bool enabled) {
    for (AnimatedValue *fill : fills_) {
        fill->setAnimated(enabled);
    }
}

QSize ElegantToggle::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (const QString &label : labels_) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    // Equal segments, each roomy enough for the widest label.
    const int segment = widest + 2 * kLabelPadding + 24;
    // With a widest label of 40, a segment is 40 + 4 + 24 = 68; two of them give a hint of 6 + 136
    // = 142 by 32.
    return {2 * kPadding + segment * int(labels_.size()), 2 * kPadding + kSegmentHeight};
}

QSize ElegantToggle::minimumSizeHint() const {
    // Leaves no room for text, only for the paddings: two labels need 6 + 8 = 14. Labels are
    // shortened when painted, so the row may shrink this far.
    return {2 * kPadding + int(labels_.size()) * 2 * kLabelPadding, 2 * kPadding + kSegmentHeight};
}

QRectF ElegantToggle::segmentRect(int index) const {
    // Without labels the division below would be by zero.
    if (labels_.isEmpty()) {
        return {};
    }
    // A width of 206 with two labels gives segments of 100, the second starting at 3 + 100 = 103.
    const qreal segment = qreal(width() - 2 * kPadding) / labels_.size();
    return {kPadding + index * segment, qreal(kPadding), segment, qreal(kSegmentHeight)};
}

int ElegantToggle::segmentAt(QPointF pos) const {
    for (int i = 0; i < labels_.size(); ++i) {
        // QRectF::contains includes the edges, so a point on a shared border goes to the left
        // segment, which is tested first.
        if (segmentRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void ElegantToggle::paintEvent(QPaintEvent *) {
    const ZeltaTheme theme = themeOf(this);
    const AppleHigTheme hig = theme.hig.value_or(AppleHigTheme::defaults());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath container;
    container.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(container, theme.colorScheme.surfaceContainer);

    p.setFont(labelFont());
    for (int i = 0; i < labels_.size(); ++i) {
        const QRectF segment = segmentRect(i);
        QColor fill = hig.hairline;
        // Scales the colour's own alpha: halfway through the fade, the fill has half the
        // hairline's opacity.
        fill.setAlphaF(fill.alphaF() * fills_[size_t(i)]->value());
        QPainterPath shape;
        shape.addRoundedRect(segment, kSegmentRadius, kSegmentRadius);
        p.fillPath(shape, fill);
        // The label colour switches at once; only the fill fades.
        p.setPen(i == selected_ ? hig.secondaryLabel : hig.tertiaryLabel);
        const QRectF text = segment.adjusted(kLabelPadding, 0, -kLabelPadding, 0);
        p.drawText(text, Qt::AlignCenter,
                   p.fontMetrics().elidedText(labels_[i], Qt::ElideRight, int(text.width())));
    }
}

void ElegantToggle::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
}

void ElegantToggle::mouseReleaseEvent(QMouseEvent *event) {
    const int pressed = pressed_;
    pressed_ = -1;
    // The release must hit the segment that was pressed, so dragging away cancels the tap.
    if (event->button() != Qt::LeftButton || pressed < 0 || segmentAt(event->position()) != pressed) {
        return;
    }
    selected_ = pressed;
    for (int i = 0; i < int(fills_.size()); ++i) {
        fills_[size_t(i)]->setTarget(i == selected_ ? 1 : 0);
    }
    update();
    // Emitted last, so a listener that asks for selectedIndex() gets the new one.
    emit changed(pressed);
}

} // namespace kavrin
