/*
 * Draws the shell's line icons with QPainter and hands them out as icons. paintShellIcon prepares
 * the pen and the grid, then one switch case per ShellIcon places its shapes in 24 by 24 units,
 * whatever the size of the box. shellIcon runs it on a transparent pixmap and keeps the result in
 * QPixmapCache, which may drop entries, so an icon can be drawn again later. As it works on
 * pixmaps, shellIcon belongs on the GUI thread.
 */
#include "ui/shell/shell_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace kavrin {

namespace {

// Draws on a 24-unit grid scaled into the box.
class Grid {
public:
    // A box 48 wide and high gives a scale of 2, so grid point (12, 12) lands 24 from its corner.
    // A box that isn't square stretches the icon.
    Grid(QPainter &painter, const QRectF &box) : painter_(painter) {
        painter_.save();
        painter_.translate(box.topLeft());
        painter_.scale(box.width() / 24.0, box.height() / 24.0);
    }
    ~Grid() { painter_.restore(); }

private:
    QPainter &painter_;
};

// `d` is the unit vector along the shaft and `n` its perpendicular; the two head strokes run back
// from the tip at 45 degrees. From (12, 7) to (12, 16) with head 3.5, they end at (8.5, 12.5) and
// (15.5, 12.5). The two points must differ, as their distance is the divisor.
void arrow(QPainter &p, QPointF from, QPointF to, qreal head) {
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - d * head + n * head);
    p.drawLine(to, to - d * head - n * head);
}

} // namespace

void paintShellIcon(QPainter &p, ShellIcon icon, const QRectF &box, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Grid grid(p, box);
    // The width is in grid units and scales with the box: 1.8 at size 24, 3.6 at size 48.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case ShellIcon::importTray:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        arrow(p, {12, 7}, {12, 16}, 3.5);
        break;
    case ShellIcon::share: {
        QPainterPath tray;
        tray.moveTo(8, 10);
        tray.lineTo(5, 10);
        tray.lineTo(5, 21);
        tray.lineTo(19, 21);
        tray.lineTo(19, 10);
        tray.lineTo(16, 10);
        p.drawPath(tray);
        arrow(p, {12, 15}, {12, 3}, 3.5);
        break;
    }
    case ShellIcon::moreVertical:
        // Filled without an outline, as the pen would make the dots larger than their radius of 2.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal y : {5.0, 12.0, 19.0}) {
            p.drawEllipse(QPointF(12, y), 2, 2);
        }
        break;
    case ShellIcon::account:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // is the upper half of the ellipse, from y 14 to 21; the lower half would leave the grid.
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    case ShellIcon::manual:
        p.drawRect(QRectF(5, 3, 14, 18));
        p.drawLine(QPointF(9, 8), QPointF(15, 8));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        break;
    case ShellIcon::lightbulb:
        p.drawEllipse(QPointF(12, 10), 6, 6);
        p.drawLine(QPointF(9.5, 19), QPointF(14.5, 19));
        p.drawLine(QPointF(10.5, 22), QPointF(13.5, 22));
        break;
    case ShellIcon::bug:
        p.drawEllipse(QRectF(7, 6, 10, 14));
        p.drawLine(QPointF(3, 13), QPointF(7, 13));
        p.drawLine(QPointF(17, 13), QPointF(21, 13));
        p.drawLine(QPointF(12, 9), QPointF(12, 20));
        break;
    case ShellIcon::tour:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Set after the circle, so that only the triangle is filled.
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(16, 12), QPointF(10, 16)}));
        break;
    case ShellIcon::logOut:
        p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(4, 4), QPointF(4, 20), QPointF(10, 20)}));
        arrow(p, {9, 12}, {20, 12}, 3.5);
        break;
    case ShellIcon::sliders:
        // Each pair is a line's y and its knob's x.
        for (auto [y, knob] : {std::pair{6.0, 15.0}, {12.0, 8.0}, {18.0, 13.0}}) {
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.setBrush(color);
            p.drawEllipse(QPointF(knob, y), 2, 2);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case ShellIcon::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
        break;
    case ShellIcon::refresh: {
        pen.setWidthF(1.3);
        // The painter holds its own copy of the pen, so the thinner width counts only once it is
        // set again.
        p.setPen(pen);
        // Starts at 60 degrees and sweeps 300, leaving the upper right open for the arrowhead near
        // (16, 6).
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(16, 2.5), QPointF(16.3, 6.3), QPointF(12.6, 6.9)}));
        break;
    }
    case ShellIcon::info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.setBrush(color);
        // The ring and stem need the pen, the dot doesn't, so it is dropped only here.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.5), 1.2, 1.2);
        break;
    case ShellIcon::undo: {
        // A hook back to the left.
        QPainterPath hook;
        hook.moveTo(5, 9);
        hook.lineTo(14.5, 9);
        hook.cubicTo(18.5, 9, 21, 11.5, 21, 14.5);
        hook.cubicTo(21, 17.5, 18.5, 20, 14.5, 20);
        hook.lineTo(9, 20);
        p.drawPath(hook);
        p.drawPolyline(QPolygonF({QPointF(9, 4.5), QPointF(4.5, 9), QPointF(9, 13.5)}));
        break;
    }
    case ShellIcon::edit:
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(16, 4.5), QPointF(19.5, 8),
                                 QPointF(8.5, 19)}));
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        break;
    case ShellIcon::moveUp:
        arrow(p, {12, 16}, {12, 4}, 4);
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case ShellIcon::trash:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    }
    // Undoes the save made by Grid; Grid's destructor then undoes the one at the top. The two
    // pairs balance, and the caller's painter ends as it began.
    p.restore();
}

// The cache key holds the icon, the size and the colour with its alpha, so colours that differ
// only in opacity get separate entries.
QIcon shellIcon(ShellIcon icon, int size, const QColor &color) {
    // Drawn once per look: dialogs ask for the same few icons each time they open.
    const QString key = QStringLiteral("kavrin-shell-icon:%1:%2:%3").arg(int(icon)).arg(size).arg(color.rgba(), 0, 16);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Twice the pixels with a ratio of 2: size 20 gives 40 by 40 pixels, still painted in
        // coordinates from 0 to 20.
        pixmap = QPixmap(size * 2, size * 2);
        pixmap.setDevicePixelRatio(2);
        // A new pixmap's contents are undefined until filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintShellIcon(painter, icon, QRectF(0, 0, size, size), color);
        // The painter has to let go of the pixmap before it is shared with the cache.
        painter.end();
        QPixmapCache::insert(key, pixmap);
    }
    return QIcon(pixmap);
}

} // namespace kavrin
