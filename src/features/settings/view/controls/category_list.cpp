/*
 * Shows rows that can be reordered by dragging a handle. The handle turns mouse events into
 * beginDrag(), dragTo() and endDrag() calls, with positions in the list's coordinates. The list
 * keeps the dragged row and the drop line in two optionals, both empty while nothing is dragged.
 * It never moves a row itself: a drop is reported through the reorder callback, and whoever
 * receives it has to bring the rows into their new order.
 */
#include "features/settings/view/controls/category_list.h"

#include "shared/theme/apple_hig_theme.h"
#include "shared/theme/painting.h"
#include "shared/theme/zelta_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Three short lines; a press and a move on it drag its row.
class DragHandle : public QWidget {
public:
    DragHandle(CategoryList *list, int index, QWidget *parent) : QWidget(parent), list_(list), index_(index) {
        setObjectName(u"categoryDragHandle"_s);
        setFixedWidth(CategoryList::kHandleWidth);
        setCursor(Qt::OpenHandCursor);
        setAccessibleName(u"Drag to reorder"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(appTheme(this).secondaryLabel, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = QRectF(rect()).center();
        for (const qreal dy : {-4.0, 0.0, 4.0}) {
            p.drawLine(QPointF(centre.x() - 6, centre.y() + dy), QPointF(centre.x() + 6, centre.y() + dy));
        }
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) {
            // Measured in the list and not in the handle, so the value can be compared with the
            // slots' geometry.
            pressY_ = yInList(event);
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (!pressY_ || !(event->buttons() & Qt::LeftButton)) {
            return;
        }
        const int y = yInList(event);
        // A drag starts once the pointer has moved far enough up or down, so a plain click lifts
        // nothing. With a start distance of 10, a press at 50 begins the drag at 60 or at 40.
        if (!list_->draggedRow() && std::abs(y - *pressY_) >= QApplication::startDragDistance()) {
            list_->beginDrag(index_);
        }
        if (list_->draggedRow()) {
            list_->dragTo(y);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !pressY_) {
            return;
        }
        // Cleared before the report, as no member may be touched once endDrag() has run.
        pressY_.reset();
        if (list_->draggedRow()) {
            // The list may rebuild itself, and this handle with it, from inside the report.
            list_->endDrag(yInList(event));
        }
    }

private:
    // mapTo() needs the list to be an ancestor of the handle, which holds because addRow() puts
    // the handle in a slot of the list.
    int yInList(QMouseEvent *event) const { return mapTo(list_, event->position().toPoint()).y(); }

    CategoryList *list_;
    int index_;
    std::optional<int> pressY_;
};

// A row's place in the list: the row, its handle, and the raised fill while it is dragged.
class RowSlot : public QWidget {
public:
    using QWidget::QWidget;
    bool lifted = false;

protected:
    void paintEvent(QPaintEvent *) override {
        if (lifted) {
            QPainter p(this);
            fillRoundedRect(p, QRectF(rect()), 8, appTheme(this).elevatedBackground);
        }
    }
};

} // namespace

CategoryList::CategoryList(OnReorder onReorder, QWidget *parent)
    : QWidget(parent), onReorder_(std::move(onReorder)), layout_(new QVBoxLayout(this)) {
    setObjectName(u"categoryList"_s);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void CategoryList::addRow(QWidget *row) {
    auto *slot = new RowSlot(this);
    slot->setObjectName(u"categorySlot"_s);
    auto *line = new QHBoxLayout(slot);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    row->setParent(slot);
    line->addWidget(row, 1);
    // The handle's index is the number of slots before this one is added, so the first row gets 0.
    // It is fixed from then on, which is why a new order needs newly added rows.
    line->addWidget(new DragHandle(this, int(slots_.size()), slot));
    layout_->addWidget(slot);
    slots_.emplace_back(slot);
}

QWidget *CategoryList::handleAt(int index) const {
    if (index < 0 || index >= rowCount() || !slots_[std::size_t(index)]) {
        return nullptr;
    }
    return slots_[std::size_t(index)]->findChild<QWidget *>(u"categoryDragHandle"_s);
}

void CategoryList::beginDrag(int index) {
    if (index < 0 || index >= rowCount()) {
        return;
    }
    dragged_ = index;
    setLifted(index, true);
}

void CategoryList::dragTo(int y) {
    if (!dragged_) {
        return;
    }
    dropLine_ = insertionIndexAt(y);
    update();
}

void CategoryList::endDrag(int y) {
    if (!dragged_) {
        return;
    }
    const int oldIndex = *dragged_;
    // Worked out again from the release position, so the drop doesn't depend on a last move event
    // having arrived.
    const int insertion = insertionIndexAt(y);
    setLifted(oldIndex, false);
    // The drag state is cleared before the callback, which may rebuild or delete the list.
    dragged_.reset();
    dropLine_.reset();
    update();
    // The gaps above and below the dragged row both leave it where it is: for row 2 these are
    // insertions 2 and 3, and neither is reported.
    if (insertion == oldIndex || insertion == oldIndex + 1) {
        return;
    }
    if (onReorder_) {
        // `insertion` counts gaps in the order before the move. Dragging row 0 below row 2 reports
        // (0, 3); a receiver that removes the row first must then insert at 2.
        onReorder_(oldIndex, insertion);
    }
}

// Returns the gap nearest to `y`, from 0 to rowCount(), by finding the first slot whose centre
// lies below it. With three rows 40 high the centres are 19, 59 and 99, so 50 gives 1 and 120
// gives 3.
int CategoryList::insertionIndexAt(int y) const {
    for (int i = 0; i < rowCount(); ++i) {
        const QWidget *slot = slots_[std::size_t(i)];
        if (slot != nullptr && y < slot->geometry().center().y()) {
            return i;
        }
    }
    return rowCount();
}

void CategoryList::setLifted(int index, bool lifted) {
    // The cast holds because addRow() stores nothing but RowSlots. A slot that has already been
    // deleted is passed over.
    if (auto *slot = static_cast<RowSlot *>(slots_[std::size_t(index)].data())) {
        slot->lifted = lifted;
        slot->update();
    }
}

void CategoryList::paintEvent(QPaintEvent *) {
    if (!dropLine_) {
        return;
    }
    int y = 0;
    if (*dropLine_ < rowCount()) {
        y = slots_[std::size_t(*dropLine_)]->geometry().top();
    } else if (rowCount() > 0) {
        // The gap after the last row has no slot of its own, so the line goes to the last slot's
        // bottom edge.
        y = slots_.back()->geometry().bottom();
    }
    QPainter p(this);
    // The line is 2 pixels thick and starts one above the edge; the clamp to 0 keeps its full
    // thickness visible above the first row.
    p.fillRect(QRect(0, std::max(0, y - 1), width(), 2), themeOf(this).colorScheme.primary);
}

} // namespace kavrin
