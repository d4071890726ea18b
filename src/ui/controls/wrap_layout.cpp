/*
 * Flows a row of layout items over as many lines as the given width needs. One routine, arrange,
 * walks the items once and either just measures or also places them, so the height told by
 * heightForWidth and the geometry set later break lines at the same points. The layout owns its
 * items from addItem on, and deletes those it still holds when it is destroyed.
 */
#include "ui/controls/wrap_layout.h"

#include <algorithm>

namespace kavrin {

WrapLayout::WrapLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    for (QLayoutItem *item : items_) {
        delete item;
    }
}

void WrapLayout::addItem(QLayoutItem *item) { items_.push_back(item); }

int WrapLayout::count() const { return int(items_.size()); }

QLayoutItem *WrapLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

// The caller owns the item from here on. Later items move down by one index, so emptying the
// layout means taking index 0 until null comes back.
QLayoutItem *WrapLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem *item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

// The rectangle's height can be 0 because arrange never reads it.
int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::minimumSize() const {
    // Each item may get a line of its own, so the widest one is the least room needed.
    QSize size;
    for (const QLayoutItem *item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize WrapLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : items_) {
        width += item->sizeHint().width() + (width > 0 ? horizontalSpacing_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void WrapLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        // An item wider than the whole line shrinks to it, as far as it can.
        QSize size = item->sizeHint();
        size.setWidth(std::max(item->minimumSize().width(), std::min(size.width(), area.width())));
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + verticalSpacing_;
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        x += size.width() + horizontalSpacing_;
        lineHeight = std::max(lineHeight, size.height());
    }
    // y started below the top margin, so only the bottom one is still to be added.
    const QMargins margins = contentsMargins();
    return y + lineHeight - rect.y() + margins.bottom();
}

} // namespace kavrin
