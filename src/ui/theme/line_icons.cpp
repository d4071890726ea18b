/*
 * Strokes the app's line icons out of lines, arcs and small paths. strokeLineIcon picks a drawing
 * routine by icon: the grid icons scale as a whole with their box, stroke included, while other
 * families keep a fixed stroke width. The routines change pen, brush and transform without putting
 * them back, so they rely on strokeLineIcon's save and restore. paintLineIcon puts a cache of
 * drawn tiles in front of it, and lineIcon uses paintLineIcon to fill a pixmap that it keeps in
 * QPixmapCache.
 */
#include "ui/theme/line_icons.h"

#include "ui/theme/painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavrin {

namespace {

// Draws a shaft and two head strokes that run back from the tip at 45 degrees, `head` units along
// the shaft and as far to each side. The two points must differ, because their distance is a
// divisor.
void arrow(QPainter &p, QPointF from, QPointF to, qreal head) {
    p.drawLine(from, to);
    // d is the shaft's direction at length one and n is d turned by a quarter. For (12, 7) to (12,
    // 16) d is (0, 1) and n is (-1, 0), so a head of 3.5 ends at (8.5, 12.5) and (15.5, 12.5).
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - d * head + n * head);
    p.drawLine(to, to - d * head - n * head);
}

// Walks ten points 36 degrees apart, alternating between the outer and the inner radius, and
// closes the outline so that it can be stroked or filled.
QPainterPath starPath(QPointF centre, qreal outer, qreal inner) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        // Starts a quarter turn back from the x axis, which is straight up since y grows
        // downwards: with centre (12, 12.5) and outer radius 9.5 the first tip is at (12, 3).
        const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

// Joins the points in order and leaves the path open. Callers that want a full outline close it
// themselves, and the open trays and bins depend on its staying open.
QPainterPath polyPath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    for (const QPointF &point : points) {
        path.elementCount() == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    return path;
}

// The icons drawn on a 24-unit grid the painter has been scaled to.
void paintOnGrid(QPainter &p, LineIcon icon, const QColor &color) {
    // The width is in grid units and scales with the painter: in a 16 px box 1.8 units come out
    // 1.2 px wide. The round caps reach 0.9 units past each line's end.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Shapes are hollow unless a case sets the brush, so within a case the outlines that must stay
    // empty come before the brush is set.
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case LineIcon::importTray:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        arrow(p, {12, 7}, {12, 16}, 3.5);
        break;
    case LineIcon::share:
        p.drawPath(polyPath({{8, 10}, {5, 10}, {5, 21}, {19, 21}, {19, 10}, {16, 10}}));
        arrow(p, {12, 15}, {12, 3}, 3.5);
        break;
    case LineIcon::moreVertical:
        // Without a pen the dots keep their radius of 2; a stroke would widen them to 2.9.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal y : {5.0, 12.0, 19.0}) {
            p.drawEllipse(QPointF(12, y), 2, 2);
        }
        break;
    case LineIcon::account:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // is the upper half of an ellipse centred on (12, 21), shoulders that rise to y = 14.
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    case LineIcon::manual:
        p.drawRect(QRectF(5, 3, 14, 18));
        p.drawLine(QPointF(9, 8), QPointF(15, 8));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        break;
    case LineIcon::lightbulb:
        p.drawEllipse(QPointF(12, 10), 6, 6);
        p.drawLine(QPointF(9.5, 19), QPointF(14.5, 19));
        p.drawLine(QPointF(10.5, 22), QPointF(13.5, 22));
        break;
    case LineIcon::bug:
        p.drawEllipse(QRectF(7, 6, 10, 14));
        p.drawLine(QPointF(3, 13), QPointF(7, 13));
        p.drawLine(QPointF(17, 13), QPointF(21, 13));
        p.drawLine(QPointF(12, 9), QPointF(12, 20));
        break;
    case LineIcon::tour:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Set after the circle, so only the triangle is filled. The pen stays on and rounds the
        // triangle's corners.
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(16, 12), QPointF(10, 16)}));
        break;
    case LineIcon::logOut:
        p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(4, 4), QPointF(4, 20), QPointF(10, 20)}));
        arrow(p, {9, 12}, {20, 12}, 3.5);
        break;
    case LineIcon::sliders:
        // Each pair holds a line's height and its knob's place along it: {6, 15} draws the line at
        // y = 6 with a dot at x = 15.
        for (auto [y, knob] : {std::pair{6.0, 15.0}, {12.0, 8.0}, {18.0, 13.0}}) {
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.setBrush(color);
            p.drawEllipse(QPointF(knob, y), 2, 2);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case LineIcon::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
        break;
    case LineIcon::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        break;
    case LineIcon::chevronLeft:
        p.drawPath(polyPath({{15, 5}, {8, 12}, {15, 19}}));
        break;
    case LineIcon::refresh:
        // The painter holds its own copy of the pen, so the thinner one has to be set again.
        pen.setWidthF(1.3);
        p.setPen(pen);
        // Runs anticlockwise from 60 degrees round to three o'clock, leaving a gap at the upper
        // right. The arc starts near (16, 5.1), where the arrowhead below sits.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(16, 2.5), QPointF(16.3, 6.3), QPointF(12.6, 6.9)}));
        break;
    case LineIcon::info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.setBrush(color);
        // The pen goes only after the ring and the stem are stroked; the dot is then exactly 1.2
        // units in radius.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 7.5), 1.2, 1.2);
        break;
    case LineIcon::undo: {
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
    case LineIcon::edit:
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(16, 4.5), QPointF(19.5, 8),
                                 QPointF(8.5, 19)}));
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
        break;
    case LineIcon::moveUp:
        arrow(p, {12, 16}, {12, 4}, 4);
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case LineIcon::trash:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case LineIcon::star:
        // A five-pointed star reaches 9.5 units up from its centre but only about 7.7 down, so the
        // centre lies half a unit below the grid's middle.
        p.drawPath(starPath({12, 12.5}, 9.5, 4.2));
        break;
    case LineIcon::starFilled:
        p.setBrush(color);
        // The same path and pen as the hollow star, so switching between the two does not move the
        // outline.
        p.drawPath(starPath({12, 12.5}, 9.5, 4.2));
        break;
    case LineIcon::warning:
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.setBrush(color);
        // The pen is still on and adds its half width of 0.9, so the dot shows with a radius of
        // 1.5. The triangle, drawn before the brush was set, stays hollow.
        p.drawEllipse(QPointF(12, 17.3), 0.6, 0.6);
        break;
    case LineIcon::individualTracks:
        // Three separate files.
        for (const qreal x : {3.0, 9.5, 16.0}) {
            p.drawRoundedRect(QRectF(x, 5, 5, 14), 1.2, 1.2);
        }
        break;
    case LineIcon::multipleTracks:
        // Three lanes bound into one file.
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
        for (const qreal y : {8.5, 12.0, 15.5}) {
            p.drawLine(QPointF(6.5, y), QPointF(17.5, y));
        }
        break;
    case LineIcon::arrowForward:
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
        break;
    case LineIcon::gear: {
        QPainterPath teeth;
        constexpr int kTeeth = 8;
        for (int i = 0; i < kTeeth * 2; ++i) {
            // Sixteen points 22.5 degrees apart alternate between radius 10 and 7.6, which gives
            // eight pointed teeth: the first point is (22, 12), the next about (19.0, 14.9).
            const double angle = (i * std::numbers::pi) / kTeeth;
            const double radius = (i % 2 == 0) ? 10.0 : 7.6;
            const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
            i == 0 ? teeth.moveTo(point) : teeth.lineTo(point);
        }
        teeth.closeSubpath();
        p.drawPath(teeth);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case LineIcon::folder: {
        QPainterPath folder = polyPath({{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}});
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case LineIcon::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case LineIcon::restart:
        // Runs anticlockwise from 100 degrees to 30, leaving the gap at the top right. The arc
        // starts near (10.7, 4.6), beside the arrowhead's tip at (10.7, 4.8).
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 100 * 16, 290 * 16);
        p.drawPolyline(QPolygonF({QPointF(6.5, 2.5), QPointF(10.7, 4.8), QPointF(8.2, 8.6)}));
        break;
    case LineIcon::printer:
        p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(7, 3.5), QPointF(17, 3.5), QPointF(17, 9)}));
        p.drawRoundedRect(QRectF(3.5, 9, 17, 8), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 6.5));
        break;
    case LineIcon::queueFolder: {
        QPainterPath folder = polyPath({{3, 6}, {9.5, 6}, {11.5, 8.5}, {21, 8.5}, {21, 19}, {3, 19}});
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case LineIcon::route:
        p.drawEllipse(QPointF(6, 6), 2.5, 2.5);
        p.drawEllipse(QPointF(18, 18), 2.5, 2.5);
        // Starts and ends on the rims of the circles, at 6 + 2.5 = 8.5 and 18 - 2.5 = 15.5,
        // because a line from centre to centre would show inside them.
        p.drawPolyline(QPolygonF({QPointF(6, 8.5), QPointF(6, 12), QPointF(18, 12), QPointF(18, 15.5)}));
        break;
    // An icon with no case here leaves its box blank.
    default:
        break;
    }
}

// The arrow from a file to its track, centred in the largest square of `box`. Its stroke is a
// ninth of the side, but never thinner than 1.5 pixels of the device.
void paintArrowAcross(QPainter &p, const QRectF &box, const QColor &color, bool back) {
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The pen is measured in logical pixels, so the floor is divided by the screen's density. At
    // density 1 a 9 px side gets 1.5 rather than 1, and an 18 px side gets 2.
    const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
    p.setPen(QPen(color, std::max<qreal>(1.5 / ratio, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (back) {
        // Shift and flip together send x to 2 * centre - x: with the centre at 10, x = 3 lands on
        // 17. The arrow turns round in place, and the lines below are the same for both
        // directions.
        p.translate(2 * square.center().x(), 0);
        p.scale(-1, 1);
    }
    const qreal middle = square.center().y();
    const qreal left = square.left() + side * 0.15;
    const qreal right = square.right() - side * 0.15;
    p.drawLine(QPointF(left, middle), QPointF(right, middle));
    // The head goes back and sideways by the same amount. In a 20 px square the shaft runs from 3
    // to 17 and the head starts at 10.6, 6.4 px above and below the middle.
    const qreal head = side * 0.32;
    p.drawLine(QPointF(right - head, middle - head), QPointF(right, middle));
    p.drawLine(QPointF(right - head, middle + head), QPointF(right, middle));
}

// The export settings page's icons, placed by fractions of the box with a 1.4 px stroke.
void paintThin(QPainter &p, LineIcon icon, const QRectF &box, const QColor &color) {
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF o = box.topLeft();
    // Scales the positions here and not the painter, which would scale the stroke too. In a 20 px
    // box at (10, 10), at(0.5, 0.15) is (20, 13).
    const auto at = [&](qreal x, qreal y) { return o + QPointF(x * w, y * h); };
    switch (icon) {
    case LineIcon::thinTrash:
        p.drawLine(at(0.1, 0.22), at(0.9, 0.22));
        p.drawLine(at(0.38, 0.08), at(0.62, 0.08));
        p.drawPath(polyPath({at(0.2, 0.22), at(0.27, 0.95), at(0.73, 0.95), at(0.8, 0.22)}));
        break;
    case LineIcon::grip:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int column = 0; column < 2; ++column) {
            for (int line = 0; line < 3; ++line) {
                // Only the spacing follows the box; the dots keep their 1.6 px radius. A 20 px box
                // has them at x = 7 and 13 and y = 5, 10 and 15.
                p.drawEllipse(at(0.35 + 0.3 * column, 0.25 + 0.25 * line), 1.6, 1.6);
            }
        }
        break;
    case LineIcon::thinBack:
        p.drawLine(at(0.15, 0.5), at(0.85, 0.5));
        p.drawLine(at(0.15, 0.5), at(0.45, 0.2));
        p.drawLine(at(0.15, 0.5), at(0.45, 0.8));
        break;
    case LineIcon::thinFolder: {
        QPainterPath folder =
            polyPath({at(0.08, 0.2), at(0.4, 0.2), at(0.5, 0.32), at(0.92, 0.32), at(0.92, 0.85), at(0.08, 0.85)});
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case LineIcon::thinPlus:
        p.drawLine(at(0.5, 0.15), at(0.5, 0.85));
        p.drawLine(at(0.15, 0.5), at(0.85, 0.5));
        break;
    default:
        break;
    }
}

// The field and row icons, placed by fractions of the box's width with a stroke of fixed width.
void paintFixedStroke(QPainter &p, LineIcon icon, const QRectF &box, const QColor &color) {
    // The width measures both directions, so these icons keep their proportions and expect a
    // square box.
    const qreal s = box.width();
    p.translate(box.topLeft());
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case LineIcon::fieldSearch:
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(s * 0.43, s * 0.43), s * 0.27, s * 0.27);
        // The handle begins just outside the lens: 0.2 across and down is about 0.28 from its
        // centre, against a radius of 0.27.
        p.drawLine(QPointF(s * 0.63, s * 0.63), QPointF(s * 0.85, s * 0.85));
        break;
    case LineIcon::fieldClear:
    case LineIcon::cross: {
        // The plain cross is the larger one: in a 20 px box it spans 5 to 15, the field's clear
        // mark 6 to 14.
        const qreal near = icon == LineIcon::cross ? 0.25 : 0.3;
        const qreal far = 1 - near;
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * near, s * near), QPointF(s * far, s * far));
        p.drawLine(QPointF(s * far, s * near), QPointF(s * near, s * far));
        break;
    }
    case LineIcon::rowTrash:
        p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(s * 0.15, s * 0.25), QPointF(s * 0.85, s * 0.25));
        p.drawLine(QPointF(s * 0.4, s * 0.12), QPointF(s * 0.6, s * 0.12));
        p.drawPath(polyPath({{s * 0.25, s * 0.25}, {s * 0.3, s * 0.9}, {s * 0.7, s * 0.9}, {s * 0.75, s * 0.25}}));
        p.drawLine(QPointF(s * 0.43, s * 0.4), QPointF(s * 0.43, s * 0.75));
        p.drawLine(QPointF(s * 0.57, s * 0.4), QPointF(s * 0.57, s * 0.75));
        break;
    default:
        break;
    }
}

// The session chooser's tile icons: a 3 px margin, then shapes measured in pixels.
void paintTile(QPainter &p, LineIcon icon, const QRectF &outer, const QColor &color) {
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A 20 px tile leaves 14 px to draw in. The pixel offsets below do not scale, so a much
    // smaller box would make the shapes overlap.
    const QRectF box = outer.adjusted(3, 3, -3, -3);
    switch (icon) {
    case LineIcon::tileCheck:
        // The check sets its own pen, so it takes the width of 1.8 given here and not the 1.6
        // above.
        paintCheckGlyph(p, box, color, 1.8);
        break;
    case LineIcon::tileFolder: {
        QPainterPath path = polyPath({{box.left(), box.top() + 2},
                                      {box.left() + 5, box.top() + 2},
                                      {box.left() + 7, box.top() + 4},
                                      {box.right(), box.top() + 4},
                                      {box.right(), box.bottom() - 1},
                                      {box.left(), box.bottom() - 1}});
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case LineIcon::tilePlus:
        p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    case LineIcon::tilePrinter:
        p.drawRect(QRectF(box.left() + 3, box.top(), box.width() - 6, 4));
        p.drawRoundedRect(QRectF(box.left(), box.top() + 4, box.width(), 6), 1.5, 1.5);
        p.drawRect(QRectF(box.left() + 3, box.top() + 8, box.width() - 6, box.height() - 8));
        break;
    case LineIcon::tileInput:
        // The shaft stops 4 px short of the right edge to keep the arrow clear of the upright bar:
        // in a 14 px box the tip is at 10 and the bar at 14.
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right() - 4, box.center().y()));
        p.drawLine(QPointF(box.right() - 8, box.center().y() - 4), QPointF(box.right() - 4, box.center().y()));
        p.drawLine(QPointF(box.right() - 8, box.center().y() + 4), QPointF(box.right() - 4, box.center().y()));
        p.drawLine(QPointF(box.right(), box.top()), QPointF(box.right(), box.bottom()));
        break;
    default:
        break;
    }
}

} // namespace

void strokeLineIcon(QPainter &p, LineIcon icon, const QRectF &box, const QColor &color) {
    // Pairs with the restore at the end, which undoes the pens, brushes, shifts and flips of the
    // routines. A return in between would leave them on the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case LineIcon::close:
        paintCloseGlyph(p, box, color);
        break;
    case LineIcon::forwardArrow:
    case LineIcon::backArrow:
        paintArrowAcross(p, box, color, icon == LineIcon::backArrow);
        break;
    case LineIcon::thinTrash:
    case LineIcon::grip:
    case LineIcon::thinBack:
    case LineIcon::thinFolder:
    case LineIcon::thinPlus:
        paintThin(p, icon, box, color);
        break;
    case LineIcon::fieldSearch:
    case LineIcon::fieldClear:
    case LineIcon::cross:
    case LineIcon::rowTrash:
        paintFixedStroke(p, icon, box, color);
        break;
    case LineIcon::tileCheck:
    case LineIcon::tileFolder:
    case LineIcon::tilePlus:
    case LineIcon::tilePrinter:
    case LineIcon::tileInput:
        paintTile(p, icon, box, color);
        break;
    // Icons not named above count as grid icons, so a new one needs a case in paintOnGrid or a
    // branch here.
    default:
        // The shift comes before the scaling so that it is measured in the box's own units. In a
        // 16 px box the grid point (12, 12) then falls 8 px in from each edge.
        p.translate(box.topLeft());
        p.scale(box.width() / 24.0, box.height() / 24.0);
        paintOnGrid(p, icon, color);
        break;
    }
    p.restore();
}

void paintLineIcon(QPainter &painter, LineIcon icon, const QRectF &box, const QColor &color) {
    // A stroke's half width and its antialiasing reach a pixel or two past the box, more as the
    // strokes that grow with the box do.
    const int margin = 2 + int(std::ceil(std::max(box.width(), box.height()) / 12));
    // The key names the icon and its colour with alpha, and the caching code adds margin, size and
    // density. Whatever else strokeLineIcon came to depend on would have to join the key, or a
    // tile of another look would be copied.
    paintCachedGlyph(painter, box, margin, shapeKey(u"line-icon", {double(int(icon)), double(color.rgba())}),
                     [&](QPainter &target, const QRectF &area) { strokeLineIcon(target, icon, area, color); });
}

QIcon lineIcon(LineIcon icon, int size, const QColor &color) {
    // Drawn once per look: dialogs ask for the same few icons each time they open.
    const QString key =
        QStringLiteral("kavrin-line-icon:%1:%2:%3").arg(int(icon)).arg(size).arg(color.rgba(), 0, 16);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Twice the pixels with a ratio of 2: size 16 makes a 32 by 32 pixmap that is still
        // painted in coordinates from 0 to 16.
        pixmap = QPixmap(size * 2, size * 2);
        pixmap.setDevicePixelRatio(2);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The box fills the pixmap to its edges, so any stroke that reaches past the box is cut
        // off here.
        paintLineIcon(painter, icon, QRectF(0, 0, size, size), color);
        // Ends the painting before the cache takes the pixmap, since the painter would otherwise
        // still be active on it until the block closes.
        painter.end();
        // The cache has a size limit and may drop the entry later; the next call then draws the
        // icon again.
        QPixmapCache::insert(key, pixmap);
    }
    return QIcon(pixmap);
}

} // namespace kavrin
