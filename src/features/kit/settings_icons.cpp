/*
 * Draws the settings icons as vector strokes. paintSettingsIcon() works on any painter and box,
 * and settingsIcon() uses it to fill a transparent pixmap that it wraps in a QIcon.
 */
#include "features/kit/settings_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace kavrin {

// The painter's state is saved and restored, so the caller's pen, brush and transform survive. A
// box that is not square stretches the icon.
void paintSettingsIcon(QPainter &p, SettingsIcon icon, const QRectF &box, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 24-unit grid, scaled into the box.
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // The pen width is in grid units and scales too: 1.8 pixels in a box of 24, 3.6 in one of 48.
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case SettingsIcon::gear: {
        QPainterPath teeth;
        constexpr int kTeeth = 8;
        for (int i = 0; i < kTeeth * 2; ++i) {
            // Sixteen points, 22.5 degrees apart, alternate between the outer and the inner
            // radius. Point 0 lies at (22, 12), point 1 at about (19.0, 14.9).
            const double angle = (i * std::numbers::pi) / kTeeth;
            const double radius = (i % 2 == 0) ? 10.0 : 7.6;
            const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
            // The first point must be a moveTo, or the outline would start with a line from the
            // origin.
            i == 0 ? teeth.moveTo(point) : teeth.lineTo(point);
        }
        teeth.closeSubpath();
        p.drawPath(teeth);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case SettingsIcon::chevronLeft: {
        QPainterPath chevron;
        chevron.moveTo(15, 5);
        chevron.lineTo(8, 12);
        chevron.lineTo(15, 19);
        p.drawPath(chevron);
        break;
    }
    case SettingsIcon::folder: {
        QPainterPath folder;
        folder.moveTo(3, 6);
        folder.lineTo(9, 6);
        folder.lineTo(11, 8);
        folder.lineTo(21, 8);
        folder.lineTo(21, 19);
        folder.lineTo(3, 19);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case SettingsIcon::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    }
    p.restore();
}

QIcon settingsIcon(SettingsIcon icon, int size, const QColor &color) {
    // Twice the size, so the icon stays sharp on a high-density screen.
    QPixmap pixmap(size * 2, size * 2);
    // With this ratio the painter counts in logical units: for size 24 the pixmap has 48 pixels a
    // side, yet the box below is still 24.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSettingsIcon(painter, icon, QRectF(0, 0, size, size), color);
    // Painting ends before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

} // namespace kavrin
