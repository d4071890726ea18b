/*
 * Paints a scroll bar as a lone rounded handle and leaves the handle's place and length to the
 * style. handleRect trims the style's slider rectangle, and paintEvent fills the result.
 */
#include "ui/controls/zelta_scroll_bar.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace kavrin {

ZeltaScrollBar::ZeltaScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

QRect ZeltaScrollBar::handleRect() const {
    if (minimum() == maximum()) {
        return {};
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // A slider 10 px across is drawn 8 across, so the radius of 4 rounds its ends into half
    // circles.
    return slider.adjusted(kHandleMargin, kHandleMargin, -kHandleMargin, -kHandleMargin);
}

QSize ZeltaScrollBar::sizeHint() const {
    const QSize hint = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kThickness, hint.height()) : QSize(hint.width(), kThickness);
}

void ZeltaScrollBar::paintEvent(QPaintEvent *) {
    const QRect handle = handleRect();
    // Also true of a slider so short that the margins use it up.
    if (handle.isEmpty()) {
        return;
    }
    QPainter painter(this);
    paintRoundedBox(painter, QRectF(handle), kHandleRadius, appTheme(this).separatorLine, {}, 0);
}

} // namespace kavrin
