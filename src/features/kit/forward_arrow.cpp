/*
 * Draws a right-pointing arrow into a given box, and builds a white icon from the same drawing.
 */
#include "features/kit/forward_arrow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kavrin {

void paintForwardArrow(QPainter &painter, const QRectF &box, const QColor &color) {
    const qreal side = std::min(box.width(), box.height());
    // The arrow keeps its proportions by using the largest centred square: a box of 100 by 40 at x
    // 0 gives a side of 40 from x 30 to 70, and a pen of 40 / 9, about 4.4.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max<qreal>(1.5, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal middle = square.center().y();
    const qreal left = square.left() + side * 0.15;
    const qreal right = square.right() - side * 0.15;
    painter.drawLine(QPointF(left, middle), QPointF(right, middle));
    const qreal head = side * 0.32;
    painter.drawLine(QPointF(right - head, middle - head), QPointF(right, middle));
    painter.drawLine(QPointF(right - head, middle + head), QPointF(right, middle));
    painter.restore();
}

QIcon forwardArrowIcon(int size) {
    // Drawn large and scaled down by the icon, so it stays sharp on a dense screen.
    QPixmap arrow(size * 4, size * 4);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    paintForwardArrow(painter, QRectF(arrow.rect()), Qt::white);
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(arrow);
}

} // namespace kavrin
