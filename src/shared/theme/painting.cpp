/*
 * Drawing helpers that paint icons, glyphs, a soft circular shadow and rounded boxes straight onto
 * a caller's painter. Glyph shapes are given on a small design grid and scaled to the box passed
 * in. Helpers that change the pen, brush or render hints do so between save() and restore(), so
 * the caller's painter state survives.
 */
#include "shared/theme/painting.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace kavrin {

void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRectF &box, const QColor &color) {
    if (icon.isNull()) {
        return;
    }
    const qreal dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap = icon.pixmap(box.size().toSize(), dpr);
    {
        // SourceIn keeps the icon's alpha and replaces its colours. The inner block ends this
        // painter before the pixmap is drawn, as a pixmap should not be read while it is still
        // being painted on.
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), color);
    }
    painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
}

void paintCircleShadow(QPainter &painter, QPointF centre, qreal radius, const QColor &color,
                       qreal blurRadius, qreal spread, QPointF offset) {
    // Converts a blur radius into a Gaussian sigma the way the original design tool does, then
    // approximates the blurred disc's edge by a radial ramp three sigmas wide.
    const qreal sigma = blurRadius * 0.57735 + 0.5;
    // For radius 10, blur 8 and no spread, sigma is about 5.12, so the ramp runs from about 2.3 to
    // 17.7 around the edge at 10. The 0.5 added to sigma keeps outer above zero even for a zero
    // radius and blur, which the divisions by outer rely on.
    const qreal edge = radius + spread;
    const qreal inner = std::max(0.0, edge - 1.5 * sigma);
    const qreal outer = edge + 1.5 * sigma;
    const QPointF c = centre + offset;
    QRadialGradient gradient(c, outer);
    QColor transparent = color;
    transparent.setAlpha(0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(inner / outer, color);
    // The three weights come to about 0.77, 0.5 and 0.23 of the colour's own alpha; the stops at
    // inner and outer pin the ramp to full colour and to nothing.
    for (const qreal step : {0.25, 0.5, 0.75}) {
        QColor mid = color;
        // A smooth fall-off close to the Gaussian's complementary error function.
        const qreal weight = 0.5 * std::erfc((step - 0.5) * 3.0 / std::sqrt(2.0));
        mid.setAlphaF(color.alphaF() * weight);
        gradient.setColorAt((inner + (outer - inner) * step) / outer, mid);
    }
    gradient.setColorAt(1, transparent);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(c, outer, outer);
    painter.restore();
}

void paintCloseGlyph(QPainter &painter, const QRectF &box, const QColor &color) {
    // The × of a 24-unit icon grid spans 5..19 with strokes 2 units thick.
    const qreal unit = box.width() / 24.0;
    // The line ends sit at 6 and 18 because the square caps carry the stroke one unit further. The
    // scale comes from the width alone, so the box should be square.
    const QRectF cross(box.left() + 6 * unit, box.top() + 6 * unit, 12 * unit, 12 * unit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2 * unit, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

// Points scale with each side of the box, but stroke is used as given: in a 40 x 40 box the corner
// (8, 15) lands at (16, 30) with the same pen width.
void paintCheckGlyph(QPainter &painter, const QRectF &box, const QColor &color, qreal stroke) {
    // On a 20-unit box: from (3.5, 10.5) down to (8, 15) and up to (16.5, 5.5).
    const auto at = [&](qreal x, qreal y) {
        return QPointF(box.left() + x * box.width() / 20.0, box.top() + y * box.height() / 20.0);
    };
    QPainterPath tick;
    tick.moveTo(at(3.5, 10.5));
    tick.lineTo(at(8, 15));
    tick.lineTo(at(16.5, 5.5));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

void paintSearchGlyph(QPainter &painter, const QRectF &box, const QColor &color) {
    const qreal unit = box.width() / 24.0;
    const QPointF lensCentre(box.left() + 9.5 * unit, box.top() + 9.5 * unit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2 * unit, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(lensCentre, 5.5 * unit, 5.5 * unit);
    // The handle starts about 6.4 units from the lens centre, inside the ring's 4.5 to 6.5, so the
    // two strokes join without a gap.
    painter.drawLine(QPointF(box.left() + 14 * unit, box.top() + 14 * unit),
                     QPointF(box.left() + 20 * unit, box.top() + 20 * unit));
    painter.restore();
}

void fillRoundedRect(QPainter &painter, const QRectF &box, qreal radius, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, color);
    painter.restore();
}

} // namespace kavrin
