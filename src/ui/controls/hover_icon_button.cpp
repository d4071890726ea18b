/*
 * Paints a centred line icon whose colour depends on hover, and runs a callback when clicked.
 * There are two variants: the constructor makes the ordinary button, and rowAction builds on it
 * and then overrides size, focus and hover handling. Enter and leave events keep the hover flag
 * that the colour choice reads at each paint.
 */
#include "ui/controls/hover_icon_button.h"

#include "ui/theme/zelta_theme.h"

#include <QPainter>

namespace kavrin {

HoverIconButton::HoverIconButton(LineIcon icon, std::function<void()> action, std::optional<QColor> color,
                                 std::optional<QColor> hoverColor, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), color_(std::move(color)), hoverColor_(std::move(hoverColor)) {
    setMinimumSize(kMinimumSize, kMinimumSize);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function would throw, so a button without an action does nothing.
        if (action) {
            action();
        }
    });
}

HoverIconButton *HoverIconButton::rowAction(LineIcon icon, const QString &tooltip, std::function<void()> action,
                                            std::optional<QColor> color, std::optional<QColor> hoverColor,
                                            QWidget *parent) {
    auto *button = new HoverIconButton(icon, std::move(action), std::move(color), std::move(hoverColor), parent);
    button->rowAction_ = true;
    // Enter and leave events still arrive without this attribute, so the hover colour keeps
    // working.
    button->setAttribute(Qt::WA_Hover, false);
    // Also replaces the minimum size the constructor set.
    button->setFixedSize(kRowActionSize, kRowActionSize);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tooltip);
    return button;
}

void HoverIconButton::setLook(LineIcon icon, const QString &tooltip, std::optional<QColor> color) {
    // An owner can call this on each refresh without causing a repaint; the hover colour is left
    // as it was.
    if (icon_ == icon && toolTip() == tooltip && color_ == color) {
        return;
    }
    icon_ = icon;
    color_ = std::move(color);
    setToolTip(tooltip);
    update();
}

QColor HoverIconButton::iconColor() const {
    const QColor normal = color_.value_or(appTheme(this).secondaryLabel);
    if (!hovered_) {
        return normal;
    }
    // A given hover colour wins. Without one, a row action turns to the primary label colour even
    // if it has its own normal colour, while an ordinary button doesn't change.
    return hoverColor_.value_or(rowAction_ ? appTheme(this).primaryLabel : normal);
}

QSize HoverIconButton::sizeHint() const {
    const int side = rowAction_ ? kRowActionSize : kMinimumSize;
    return {side, side};
}

void HoverIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF box((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintLineIcon(painter, icon_, box, iconColor());
}

void HoverIconButton::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverIconButton::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kavrin
