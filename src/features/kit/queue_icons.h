#pragma once

#include <QColor>

class QPainter;
class QRectF;

namespace kavrin {

// The line icons of the queue panels, drawn so they take any colour and size.
enum class QueueIcon { chevronRight, deleteAll, restart, clear, printer, folder, route };

void paintQueueIcon(QPainter &painter, QueueIcon icon, const QRectF &box, const QColor &color);

} // namespace kavrin
