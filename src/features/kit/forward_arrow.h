#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kavrin {

// The arrow from a file to the track it becomes, drawn into `box`.
void paintForwardArrow(QPainter &painter, const QRectF &box, const QColor &color);
QIcon forwardArrowIcon(int size);

} // namespace kavrin
