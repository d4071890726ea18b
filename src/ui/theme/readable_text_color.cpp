/*
 * Reduces colours to one luminance number and bases its choices on that number. Both the
 * black-or-white text choice and the contrast ratio start from it, and the edge search calls the
 * ratio repeatedly until a shade stands out enough. Nothing is kept between calls.
 */
#include "ui/theme/readable_text_color.h"

#include <algorithm>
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
    // Solved for l, the limit is about 0.337: mid grey (l about 0.22) still takes white text.
    const bool dark = (l + 0.05) * (l + 0.05) <= kDarkThreshold;
    return dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
}

qreal contrastRatio(const QColor &a, const QColor &b) {
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    // Sorting by luminance makes the argument order irrelevant, and 0.05 keeps the divisor above
    // zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor visibleEdgeColor(const QColor &color, const QColor &background) {
    QColor opaque = color.toRgb();
    opaque.setAlphaF(1);
    if (contrastRatio(opaque, background) >= kVisibleEdgeContrast) {
        return opaque;
    }
    // Away from the background's end of the scale: white and black each stand out from any
    // background by at least 4.58:1 on one side, so the walk always ends.
    const bool darkBackground = contrastRatio(Qt::white, background) >= contrastRatio(Qt::black, background);
    const QColor toward = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
    constexpr int kSteps = 40;
    for (int step = 1; step <= kSteps; ++step) {
        // Each shade is mixed from the original colour, not the previous shade: step 1 moves 2.5 %
        // of the way, step 40 reaches `toward` itself.
        const qreal t = qreal(step) / kSteps;
        const QColor shade = QColor::fromRgbF(float(opaque.redF() + (toward.redF() - opaque.redF()) * t),
                                              float(opaque.greenF() + (toward.greenF() - opaque.greenF()) * t),
                                              float(opaque.blueF() + (toward.blueF() - opaque.blueF()) * t));
        if (contrastRatio(shade, background) >= kVisibleEdgeContrast) {
            return shade;
        }
    }
    return toward;
}

} // namespace kavrin
