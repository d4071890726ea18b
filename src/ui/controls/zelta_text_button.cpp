/*
 * Maps each size to fixed metrics and each variant to colours, then measures and paints a button
 * from them. Every setter stores its value and ends in relayout(), which derives the accessible
 * name, enabled state, cursor and fixed size from the fields. Measuring and painting share one
 * cached shaped label, so a change to the label text or font has to drop that cache before the
 * size is computed again. A click reaches the stored action through fire(), which checks once more
 * that the button may act.
 */
#include "ui/controls/zelta_text_button.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrin {

using namespace Qt::StringLiterals;

QString toString(ZeltaTextButtonVariant variant) {
    switch (variant) {
    case ZeltaTextButtonVariant::primary: return u"ZeltaTextButtonVariant.primary"_s;
    case ZeltaTextButtonVariant::hero: return u"ZeltaTextButtonVariant.hero"_s;
    case ZeltaTextButtonVariant::secondary: return u"ZeltaTextButtonVariant.secondary"_s;
    case ZeltaTextButtonVariant::disabled: return u"ZeltaTextButtonVariant.disabled"_s;
    case ZeltaTextButtonVariant::ghost: return u"ZeltaTextButtonVariant.ghost"_s;
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new enumerator is left out.
    return {};
}

QString toString(Sizes size) {
    switch (size) {
    case Sizes::sm: return u"Sizes.sm"_s;
    case Sizes::md: return u"Sizes.md"_s;
    case Sizes::md2lg: return u"Sizes.md2lg"_s;
    case Sizes::lg: return u"Sizes.lg"_s;
    case Sizes::adaptableLg: return u"Sizes.adaptableLg"_s;
    }
    return {};
}

ZeltaButtonMetrics buttonMetrics(Sizes size) {
    switch (size) {
    case Sizes::sm: return {25, std::nullopt, 12};
    case Sizes::md: return {35, std::nullopt, 13};
    case Sizes::md2lg: return {35, 150, 13};
    case Sizes::lg: return {40, 200, 16};
    case Sizes::adaptableLg: return {40, std::nullopt, 13};
    }
    // A value outside the enumerators gets the same metrics as md.
    return {35, std::nullopt, 13};
}

ZeltaButtonLook buttonLook(ZeltaTextButtonVariant variant, const ZeltaTheme &theme) {
    // A theme without its own hig values still gives a full look, taken from the defaults.
    const AppleHigTheme hig = theme.hig.value_or(AppleHigTheme::defaults());
    switch (variant) {
    case ZeltaTextButtonVariant::primary:
        return {theme.colorScheme.primary, 0, Qt::transparent, hig.primaryLabel};
    case ZeltaTextButtonVariant::hero:
        return {hig.brandAccent, 0, Qt::transparent, hig.primaryLabel};
    case ZeltaTextButtonVariant::secondary:
        return {hig.translucentFill, 0.5, hig.hairline, hig.secondaryLabel};
    case ZeltaTextButtonVariant::disabled:
        return {hig.controlFill, 1, hig.hairline, hig.secondaryLabel};
    case ZeltaTextButtonVariant::ghost:
        return {theme.colorScheme.surface, 1, hig.hairline, hig.secondaryLabel};
    }
    return {};
}

ZeltaTextButton::ZeltaTextButton(const QString &label, ZeltaTextButtonVariant variant, Sizes size,
                                 std::function<void()> onPressed, QWidget *parent)
    : Pressable(parent), label_(label), variant_(variant), size_(size),
      onPressed_(std::move(onPressed)) {
    connect(this, &QAbstractButton::clicked, this, &ZeltaTextButton::fire);
    relayout();
}

void ZeltaTextButton::setLabel(const QString &label) {
    label_ = label;
    // Must come before relayout(), which measures the label: with the old shape still cached, the
    // button would be fixed at the width of the previous text.
    labelLine_.reset();
    relayout();
}

void ZeltaTextButton::setVariant(ZeltaTextButtonVariant variant) {
    variant_ = variant;
    relayout();
}

void ZeltaTextButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    // Gaining or losing an action changes whether the button is enabled, so this goes through
    // relayout() although the size stays the same.
    relayout();
}

void ZeltaTextButton::setIcon(const QIcon &icon) {
    icon_ = icon;
    relayout();
}

void ZeltaTextButton::setTrailingIcon(const QIcon &icon) {
    trailingIcon_ = icon;
    relayout();
}

void ZeltaTextButton::setPadding(const QMargins &padding) {
    padding_ = padding;
    relayout();
}

void ZeltaTextButton::setFontWeight(std::optional<QFont::Weight> weight) {
    fontWeight_ = weight;
    labelLine_.reset();
    relayout();
}

bool ZeltaTextButton::isActionable() const {
    // Both the enabled state and the hover highlight follow from this, so an empty action disables
    // the button in any variant.
    return onPressed_ && variant_ != ZeltaTextButtonVariant::disabled;
}

QFont ZeltaTextButton::labelFont() const {
    return zeltaFont(buttonMetrics(size_).fontSize, fontWeight_.value_or(QFont::Medium));
}

const ShapedLine &ZeltaTextButton::labelLine() const {
    // Shaped once per label and weight: layouts ask for the size hint many times over, and the
    // paint draws the same shape. The shapes of labels drawn lately are kept: buttons made anew with
    // each dialog are not shaped again.
    if (!labelLine_) {
        labelLine_.emplace(label_, labelFont(), const_cast<ZeltaTextButton *>(this));
    }
    return *labelLine_;
}

// Layout and paint both use this rounded width, so the content is centred by the same number it
// was sized with.
int ZeltaTextButton::labelWidth() const { return qRound(labelLine().naturalWidth()); }

// The leading icon adds no gap of its own, the trailing one does: a 40 wide label with both icons
// gives 12 + 40 + 5 + 12 = 69.
int ZeltaTextButton::contentWidth() const {
    int width = labelWidth();
    if (!icon_.isNull()) {
        width += kIconSize;
    }
    if (!trailingIcon_.isNull()) {
        width += kTrailingGap + kIconSize;
    }
    return width;
}

void ZeltaTextButton::changeEvent(QEvent *event) {
    // The app's font went with its theme: the label's font may have changed family.
    if (event->type() == QEvent::FontChange) {
        labelLine_.reset();
    }
    Pressable::changeEvent(event);
}

QSize ZeltaTextButton::sizeHint() const {
    const ZeltaButtonMetrics metrics = buttonMetrics(size_);
    // A size with a fixed width ignores content and padding, so a long label does not widen it.
    // Otherwise the minimum applies before the outer padding is added: content of 30 gives 46 and
    // is raised to 56, content of 69 gives 85. The label is measured in either case, because the
    // argument of value_or is evaluated first.
    const int width = metrics.width.value_or(
        padding_.left() + std::max(kInnerMinWidth, contentWidth() + 2 * kInnerPadding) +
        padding_.right());
    return {width, metrics.height};
}

QSize ZeltaTextButton::minimumSizeHint() const { return sizeHint(); }

// Brings all derived widget state in line with the fields. Since the size is fixed to the hint, a
// field that affects the width has no effect on the layout until this runs. It also sets the
// enabled state anew, so a setEnabled() from outside lasts only until the next setter.
void ZeltaTextButton::relayout() {
    setAccessibleName(label_);
    setEnabled(isActionable());
    setCursor(isActionable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

void ZeltaTextButton::paintEvent(QPaintEvent *) {
    const ZeltaTheme theme = themeOf(this);
    const AppleHigTheme hig = theme.hig.value_or(AppleHigTheme::defaults());
    const ZeltaButtonLook look = buttonLook(variant_, theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    paintRoundedBox(p, QRectF(rect()), kRadius, look.fill, look.border, look.borderWidth);

    const QRectF inner = QRectF(rect()).marginsRemoved(padding_.toMarginsF());
    const bool focusShown = focusRingShown();
    if (isActionable() && (isHovered() || isDown() || focusShown)) {
        // The flat button's own highlight: its foreground (the scheme's primary) faintly.
        QColor overlay = theme.colorScheme.primary;
        // Pressed and keyboard focus share the stronger tint; hover alone gets the weaker one.
        overlay.setAlphaF(isDown() || focusShown ? 0.10 : 0.08);
        QPainterPath stadium;
        // Half the shorter side makes the ends full half circles: 17.5 for an unpadded box 35
        // high.
        const qreal r = std::min(inner.height(), inner.width()) / 2;
        stadium.addRoundedRect(inner, r, r);
        p.fillPath(stadium, overlay);
    }

    const int content = contentWidth();
    // Centres icon, label and trailing icon as one group; x then moves right past each part drawn.
    // An inner width of 85 with content of 69 starts 8 from the left, which is kInnerPadding.
    qreal x = inner.center().x() - content / 2.0;
    const qreal iconTop = inner.center().y() - kIconSize / 2.0;
    if (!icon_.isNull()) {
        paintTintedIcon(p, icon_, QRectF(x, iconTop, kIconSize, kIconSize), hig.secondaryLabel);
        x += kIconSize;
    }
    p.setPen(look.label);
    labelLine().draw(p, QRectF(x, inner.top(), labelWidth(), inner.height()));
    x += labelWidth();
    if (!trailingIcon_.isNull()) {
        x += kTrailingGap;
        paintTintedIcon(p, trailingIcon_, QRectF(x, iconTop, kIconSize, kIconSize),
                        hig.secondaryLabel);
    }
    if (focusShown) {
        // The heights in buttonMetrics are at most 40, so half the height stays below kRadius and
        // decides here, for example 12.5 for sm.
        paintFocusRing(p, this, QRectF(rect()), std::min(kRadius, height() / 2.0));
    }
}

void ZeltaTextButton::fire() {
    // Calling an empty std::function throws, so the check is repeated here instead of relying on
    // the widget's enabled state.
    if (!isActionable()) {
        return;
    }
    // A copy: the action may replace this button's action or delete the button.
    const auto action = onPressed_;
    // Keep this last: the button may be gone once the action returns, so no member can be touched
    // after it.
    action();
}

} // namespace kavrin
