/*
 * Draws one dialog row, an icon and an elided title on a rounded fill, and turns a button click
 * into `tapped`. One set of measures feeds both size hints and the painting, so a changed padding
 * moves all three together. The widget is 56 high, but fill, icon and text keep to the top 48.
 */
#include "ui/theme/zelta_tile.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrin {

namespace {
constexpr int kStartPadding = 16;
constexpr int kEndPadding = 24;
constexpr int kIconSize = 24;
constexpr int kTitleGap = 16;
constexpr int kTitleSize = 12;
} // namespace

ZeltaTile::ZeltaTile(const QString &title, const QIcon &icon, QWidget *parent)
    : Pressable(parent), title_(title), icon_(icon) {
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, &ZeltaTile::tapped);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes Qt repaint when the pointer enters or leaves, which the hover fill in paintEvent
    // relies on.
    setAttribute(Qt::WA_Hover);
}

QRect ZeltaTile::rowRect() const { return QRect(0, 0, width(), kRowHeight); }

bool ZeltaTile::isLifted() const { return isHovered() || focusRingShown(); }

bool ZeltaTile::hitButton(const QPoint &position) const { return rowRect().contains(position); }

QSize ZeltaTile::sizeHint() const {
    const QFontMetrics metrics(zeltaFont(kTitleSize));
    // A title 100 wide gives 16 + 24 + 16 + 100 + 24 = 180.
    return {kStartPadding + kIconSize + kTitleGap + metrics.horizontalAdvance(title_) + kEndPadding,
            kRowHeight + kGapBelow};
}

// Leaves out the title and the gap before it, since paintEvent shortens a title that doesn't fit.
QSize ZeltaTile::minimumSizeHint() const {
    return {kStartPadding + kIconSize + kEndPadding, kRowHeight + kGapBelow};
}

void ZeltaTile::paintEvent(QPaintEvent *) {
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath row;
    row.addRoundedRect(QRectF(rowRect()), kRadius, kRadius);
    p.fillPath(row, isLifted() ? hig.elevatedBackground : QColor(255, 255, 255, 10));
    const QRectF iconBox(kStartPadding, (kRowHeight - kIconSize) / 2.0, kIconSize, kIconSize);
    paintTintedIcon(p, icon_, iconBox, hig.secondaryLabel);
    p.setFont(zeltaFont(kTitleSize));
    p.setPen(hig.secondaryLabel);
    const int textLeft = kStartPadding + kIconSize + kTitleGap;
    const QRect textBox(textLeft, 0, width() - textLeft - kEndPadding, kRowHeight);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(title_, Qt::ElideRight, textBox.width()));
}

ZeltaTile *zeltaTile(QWidget *parent, const QString &title, const QIcon &icon,
                     std::function<void()> onTap) {
    auto *tile = new ZeltaTile(title, icon, parent);
    // An empty function is not connected: calling it on a tap would throw std::bad_function_call.
    if (onTap) {
        QObject::connect(tile, &ZeltaTile::tapped, tile, std::move(onTap));
    }
    return tile;
}

} // namespace kavrin
