#include "ui/theme/readable_text_color.h"

#include <cmath>

namespace kavrin {

namespace {

qreal linearChannel(qreal c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

qreal relativeLuminance(const QColor &color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

QColor readableTextColor(const QColor &background) {
    constexpr qreal kDarkThreshold = 0.15;
    const qreal l = relativeLuminance(background);
    const bool dark = (l + 0.05) * (l + 0.05) <= kDarkThreshold;
    return dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
}

} // namespace kavrin
