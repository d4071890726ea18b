/*
 * Paints a row of equal segments and keeps one selected. Each label has its own fill value between
 * 0 and 1, at the same index; pressSegment moves the selection and sends the fills to their new
 * targets, and each animation step repaints the row. The label count must stay as constructed,
 * because painting looks up a fill for each label.
 */
#include "ui/controls/elegant_toggle.h"

#include "ui/controls/animated_value.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrin {

namespace {
constexpr int kLabelSize = 14;
constexpr int kLabelPadding = 2;

QFont labelFont() { return zeltaFont(kLabelSize, QFont::Medium); }
} // namespace

ElegantToggle::ElegantToggle(const QStringList &labels, int initialIndex, QWidget *parent)
    : SegmentedPressable(labels, parent), selected_(initialIndex) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    for (int i = 0; i < labels.size(); ++i) {
        // The toggle is the parent and so owns the value; the vector only points to it.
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
    for (const QString &label : labels()) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    // Equal segments, each roomy enough for the widest label.
    const int segment = widest + 2 * kLabelPadding + 24;
    // With two labels, the widest 40 px, a segment is 40 + 4 + 24 = 68, and the row is 6 + 136 =
    // 142 wide and 32 high.
    return {2 * kPadding + segment * int(labels().size()), 2 * kPadding + kSegmentHeight};
}

QSize ElegantToggle::minimumSizeHint() const {
    // Leaves room for the padding alone, so a squeezed toggle shortens its labels when painting.
    return {2 * kPadding + int(labels().size()) * 2 * kLabelPadding, 2 * kPadding + kSegmentHeight};
}

QRectF ElegantToggle::segmentRect(int index) const {
    // Without labels the division below would be by zero.
    if (labels().isEmpty()) {
        return {};
    }
    const qreal segment = qreal(width() - 2 * kPadding) / labels().size();
    return {kPadding + index * segment, qreal(kPadding), segment, qreal(kSegmentHeight)};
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
    const QStringList labels = this->labels();
    for (int i = 0; i < labels.size(); ++i) {
        const QRectF segment = segmentRect(i);
        QColor fill = hig.hairline;
        // Scales the hairline colour's own alpha, so a fill of 0 is invisible and 1 gives the
        // colour as the theme has it.
        fill.setAlphaF(fill.alphaF() * fills_[size_t(i)]->value());
        QPainterPath shape;
        shape.addRoundedRect(segment, kSegmentRadius, kSegmentRadius);
        p.fillPath(shape, fill);
        p.setPen(i == selected_ ? hig.secondaryLabel : hig.tertiaryLabel);
        const QRectF text = segment.adjusted(kLabelPadding, 0, -kLabelPadding, 0);
        p.drawText(text, Qt::AlignCenter,
                   p.fontMetrics().elidedText(labels[i], Qt::ElideRight, int(text.width())));
    }
    if (focusRingShown()) {
        paintFocusRing(p, this, segmentRect(keyboardIndex()), kSegmentRadius);
    }
}

void ElegantToggle::pressSegment(int index) {
    if (index < 0 || index >= labels().size()) {
        return;
    }
    selected_ = index;
    for (int i = 0; i < int(fills_.size()); ++i) {
        // An unchanged target returns early, so pressing the selected segment again starts no
        // animation.
        fills_[size_t(i)]->setTarget(i == selected_ ? 1 : 0);
    }
    // The label colours switch at once with the selection and don't wait for a fill step.
    update();
    emit changed(index);
}

} // namespace kavrin
