/*
 * Draws a fixed-size, icon-only button that runs one callback when clicked. Hover events and
 * setLook change the stored state and call update(), and the next paint picks the colour from that
 * state through iconColor.
 */
#include "features/export/internal/print_row_action.h"

#include "ui/theme/zelta_theme.h"

#include <QPainter>

namespace kavrin {

PrintRowAction::PrintRowAction(LineIcon icon, const QString &tooltip, std::function<void()> onTap,
                               std::optional<QColor> color, std::optional<QColor> hoverColor, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), color_(std::move(color)), hoverColor_(std::move(hoverColor)) {
    setFixedSize(kBoxSize, kBoxSize);
    setCursor(Qt::PointingHandCursor);
    // Clicking the icon leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tooltip);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        // An empty std::function would throw when called, so a button without an action ignores
        // the click.
        if (onTap) {
            onTap();
        }
    });
}

void PrintRowAction::setLook(LineIcon icon, const QString &tooltip, std::optional<QColor> color) {
    // An unchanged look costs no repaint. The hover colour is not part of the look and stays as
    // constructed.
    if (icon_ == icon && toolTip() == tooltip && color_ == color) {
        return;
    }
    icon_ = icon;
    color_ = std::move(color);
    setToolTip(tooltip);
    update();
}

QColor PrintRowAction::iconColor() const {
    if (hovered_) {
        return hoverColor_.value_or(appTheme(this).primaryLabel);
    }
    return color_.value_or(appTheme(this).secondaryLabel);
}

void PrintRowAction::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Centres the icon: in the 28 px box the margin is (28 - 16) / 2 = 6 px on each side.
    const QRectF box((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintLineIcon(painter, icon_, box, iconColor());
}

void PrintRowAction::enterEvent(QEnterEvent *event) {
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
