#include "features/batch/internal/hover_icon_button.h"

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
        if (action) {
            action();
        }
    });
}

QColor HoverIconButton::iconColor() const {
    const QColor normal = color_.value_or(appTheme(this).secondaryLabel);
    return hovered_ ? hoverColor_.value_or(normal) : normal;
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
