/*
 * Draws the queue panels' icons into a given box and colour. Two of them go to shared painters;
 * the others are stroked on a common 24-unit grid.
 */
#include "features/kit/queue_icons.h"

#include "ui/shell/shell_icons.h"
#include "ui/theme/painting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kavrin {

void paintQueueIcon(QPainter &p, QueueIcon icon, const QRectF &box, const QColor &color) {
    // These two return before the painter is saved and scaled, since their painters take the box
    // in its own coordinates.
    if (icon == QueueIcon::clear) {
        paintCloseGlyph(p, box, color);
        return;
    }
    if (icon == QueueIcon::deleteAll) {
        paintShellIcon(p, ShellIcon::trash, box, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 24-unit grid scaled into the box.
    p.translate(box.topLeft());
    // The pen scales along with the shape: in a 48 px box its 1.8 units become 3.6 px. A box that
    // is not square stretches the icon.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case QueueIcon::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        break;
    case QueueIcon::deleteAll:
        break;
    case QueueIcon::restart:
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 100° and sweeping 290° ends at 30°, which leaves a 70° gap at the upper
        // right.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 100 * 16, 290 * 16);
        p.drawPolyline(QPolygonF({QPointF(6.5, 2.5), QPointF(10.7, 4.8), QPointF(8.2, 8.6)}));
        break;
    case QueueIcon::printer:
        p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(7, 3.5), QPointF(17, 3.5), QPointF(17, 9)}));
        p.drawRoundedRect(QRectF(3.5, 9, 17, 8), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 6.5));
        break;
    case QueueIcon::folder: {
        QPainterPath folder;
        folder.moveTo(3, 6);
        folder.lineTo(9.5, 6);
        folder.lineTo(11.5, 8.5);
        folder.lineTo(21, 8.5);
        folder.lineTo(21, 19);
        folder.lineTo(3, 19);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case QueueIcon::route:
        p.drawEllipse(QPointF(6, 6), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 18), 2.5, 2.5);
        p.drawPolyline(QPolygonF({QPointF(6, 8.5), QPointF(6, 12), QPointF(18, 12), QPointF(18, 15.5)}));
        break;
    case QueueIcon::clear:
        break;
    }
    p.restore();
}

} // namespace kavrin
