#pragma once

#include <QColor>

namespace kavrin {

// WCAG relative luminance of the colour's sRGB channels (alpha ignored).
qreal relativeLuminance(const QColor &color);

// Text colour for a label drawn on `background`: white on a dark colour, black at 87 % opacity
// (0xDD000000) on a light one. A colour counts as dark when (L + 0.05)² <= 0.15.
QColor readableTextColor(const QColor &background);

// WCAG contrast ratio of two opaque colours, 1 to 21.
qreal contrastRatio(const QColor &a, const QColor &b);

// The least a shape's edge must stand out from what it is drawn on to be seen (WCAG's 3:1 for
// graphical objects).
inline constexpr qreal kVisibleEdgeContrast = 3.0;

// `color` itself when it stands out from `background` by kVisibleEdgeContrast, else the nearest
// shade of it, lighter on a dark background and darker on a light one, that does. A class colour
// stays the colour the DAW gets; only the outline drawn around it takes this shade.
QColor visibleEdgeColor(const QColor &color, const QColor &background);

} // namespace kavrin
