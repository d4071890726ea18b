#pragma once

#include <QColor>

namespace kavrin {

// WCAG relative luminance of the colour's sRGB channels (alpha ignored).
qreal relativeLuminance(const QColor &color);

// Text colour for a label drawn on `background`: white on a dark colour, black at 87 % opacity
// (0xDD000000) on a light one. A colour counts as dark when (L + 0.05)² <= 0.15.
QColor readableTextColor(const QColor &background);

} // namespace kavrin
