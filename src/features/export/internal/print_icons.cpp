/*
 * Draws the small icons of the print dialogs and the row button that carries one. paintPrintIcon()
 * does the drawing for both uses: printIcon() runs it on a pixmap to get a QIcon, and
 * PrintRowAction runs it in its paint event. The button keeps its icon and colours as state, and
 * the enter and leave events set the flag that decides which colour is used.
 */
#include "features/export/internal/print_icons.h"

#include "ui/shell/shell_icons.h"
#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>

namespace kavrin {

namespace {

// Ten points, 36 degrees apart, alternate between the outer and inner radius. The first is at -90
// degrees, which is straight up because y grows downwards, so the star stands on two tips.
QPainterPath starPath(QPointF centre, qreal outer, qreal inner) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    // Joins the last inner point to the first tip as a proper corner, where an open path would end
    // in two caps.
    path.closeSubpath();
    return path;
}

} // namespace

void paintPrintIcon(QPainter &p, PrintIcon icon, const QRectF &box, const QColor &color) {
    // The pencil and the bin are the app's own, as the menus show them.
    if (icon == PrintIcon::pencil || icon == PrintIcon::trash) {
        paintShellIcon(p, icon == PrintIcon::pencil ? ShellIcon::edit : ShellIcon::trash, box, color);
        return;
    }
    // The shift, scale and pen set below must not leak into the caller's painter; the early return
    // above comes before this, so save and restore stay paired.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 24-unit grid scaled into the box.
    p.translate(box.topLeft());
    // The pen is scaled too: in a box of 16 a width of 1.8 comes out as 1.2. A box that is not
    // square stretches the shape.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    const QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case PrintIcon::chevronDown:
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
        break;
    case PrintIcon::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
        break;
    // Already handled at the top; listed so that the switch names these values as well.
    case PrintIcon::pencil:
    case PrintIcon::trash:
        break;
    case PrintIcon::star:
        // The centre lies half a unit low because a star reaches less far down than up: this one
        // spans from 3 to about 20.2.
        p.drawPath(starPath({12, 12.5}, 9.5, 4.2));
        break;
    case PrintIcon::starFilled:
        p.setBrush(color);
        p.drawPath(starPath({12, 12.5}, 9.5, 4.2));
        break;
    case PrintIcon::warning:
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // Set only after the triangle is drawn, so the sign stays an outline and just the dot is
        // filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 17.3), 0.6, 0.6);
        break;
    case PrintIcon::individualTracks:
        // Three separate files.
        for (const qreal x : {3.0, 9.5, 16.0}) {
            p.drawRoundedRect(QRectF(x, 5, 5, 14), 1.2, 1.2);
        }
        break;
    case PrintIcon::multipleTracks:
        // Three lanes bound into one file.
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
        for (const qreal y : {8.5, 12.0, 15.5}) {
            p.drawLine(QPointF(6.5, y), QPointF(17.5, y));
        }
        break;
    case PrintIcon::arrowForward:
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)}));
        break;
    }
    p.restore();
}

QIcon printIcon(PrintIcon icon, int size, const QColor &color) {
    QPixmap pixmap(size * 2, size * 2);
    // Twice the pixels at ratio 2: size 16 gives a 32 by 32 pixmap that is still painted in
    // coordinates from 0 to 16.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's content is undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintPrintIcon(painter, icon, QRectF(0, 0, size, size), color);
    painter.end();
    return QIcon(pixmap);
}

PrintRowAction::PrintRowAction(PrintIcon icon, const QString &tooltip, std::function<void()> onTap,
                               std::optional<QColor> color, std::optional<QColor> hoverColor, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), color_(std::move(color)), hoverColor_(std::move(hoverColor)) {
    setFixedSize(kBoxSize, kBoxSize);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tooltip);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        // Calling an empty std::function would throw.
        if (onTap) {
            onTap();
        }
    });
}

void PrintRowAction::setLook(PrintIcon icon, const QString &tooltip, std::optional<QColor> color) {
    // Setting the same look again costs no repaint. The hover colour is not part of the look and
    // stays as constructed.
    if (icon_ == icon && toolTip() == tooltip && color_ == color) {
        return;
    }
    icon_ = icon;
    color_ = std::move(color);
    setToolTip(tooltip);
    update();
}

// Each state falls back to a theme colour when none was given, read at painting time so it follows
// the current theme.
QColor PrintRowAction::iconColor() const {
    if (hovered_) {
        return hoverColor_.value_or(appTheme(this).primaryLabel);
    }
    return color_.value_or(appTheme(this).secondaryLabel);
}

void PrintRowAction::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF box((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintPrintIcon(painter, icon_, box, iconColor());
}

void PrintRowAction::enterEvent(QEnterEvent *event) {
    // The flag alone repaints nothing, hence the update() here and on leaving.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PrintRowAction::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kavrin
