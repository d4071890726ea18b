/*
 * Lets the user re-order a column of rows by dragging, and reports the move through a callback.
 * Each row sits in a RowSlot, and a DragDriver watches the row's handle and calls beginDrag,
 * dragTo and endDrag on the list in that order. The list keeps the drag in two optionals:
 * dragged_, the index of the lifted row, and dropLine_, the insertion index that paintEvent marks
 * with a line. slots_ and rows_ run in parallel, so the same index names a slot and the row inside
 * it.
 */
#include "features/settings/internal/view/controls/category_list.h"

#include "ui/controls/row_lift.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Drives the list's drag from the presses and moves on one handle.
class DragDriver : public QObject {
public:
    // The handle is the driver's parent, so the driver is deleted with it and needs no other
    // owner.
    DragDriver(CategoryList *list, int index, QWidget *handle) : QObject(handle), list_(list), handle_(handle), index_(index) {
        handle->installEventFilter(this);
    }

protected:
    // It returns false throughout, so the handle still handles its own presses, moves and releases
    // after the driver has seen them.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != handle_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress: pressed(static_cast<QMouseEvent *>(event)); break;
        case QEvent::MouseMove: moved(static_cast<QMouseEvent *>(event)); break;
        case QEvent::MouseButtonRelease: released(static_cast<QMouseEvent *>(event)); break;
        default: break;
        }
        return false;
    }

private:
    void pressed(QMouseEvent *event) {
        if (event->button() == Qt::LeftButton) {
            // A press only notes where it began; the drag starts in moved() once the pointer has
            // gone far enough, so a plain click on the handle lifts nothing.
            pressY_ = yInList(event);
        }
    }
    void moved(QMouseEvent *event) {
        if (!pressY_ || !(event->buttons() & Qt::LeftButton)) {
            return;
        }
        const int y = yInList(event);
        // The distance counts up or down, and only until the row is lifted. From then on each move
        // goes to dragTo, even when the pointer comes back to where it started.
        if (!list_->draggedRow() && std::abs(y - *pressY_) >= QApplication::startDragDistance()) {
            list_->beginDrag(index_);
        }
        if (list_->draggedRow()) {
            list_->dragTo(y);
        }
    }
    void released(QMouseEvent *event) {
        if (event->button() != Qt::LeftButton || !pressY_) {
            return;
        }
        // Cleared before endDrag, because this object may be gone when that call returns and must
        // not be touched after it.
        pressY_.reset();
        if (list_->draggedRow()) {
            // The list may rebuild itself, and this handle with it, from inside the report.
            list_->endDrag(yInList(event));
        }
    }
    // Positions are taken in the list's coordinates, as the handle's own say nothing about which
    // row the pointer is over.
    int yInList(QMouseEvent *event) const { return handle_->mapTo(list_, event->position().toPoint()).y(); }

    CategoryList *list_;
    QWidget *handle_;
    int index_;
    std::optional<int> pressY_;
};

// Three short lines, for a row that brings no handle of its own.
class SlotDragHandle : public QWidget {
public:
    explicit SlotDragHandle(QWidget *parent) : QWidget(parent) {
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
};

// A row's place in the list: the row, its handle, and the raised fill while it is dragged.
class RowSlot : public QWidget {
public:
    RowSlot(Clock *clock, QWidget *parent) : QWidget(parent), lift(this, clock) {}
    RowLift lift;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        lift.paint(p, QRectF(rect()), appTheme(this).elevatedBackground, 8);
    }
};

} // namespace

CategoryList::CategoryList(OnReorder onReorder, Clock *clock, QWidget *parent)
    : QWidget(parent), onReorder_(std::move(onReorder)), clock_(clock), layout_(new QVBoxLayout(this)) {
    setObjectName(u"categoryList"_s);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void CategoryList::addRow(QWidget *row) {
    auto *slot = new RowSlot(clock_, this);
    slot->setObjectName(u"categorySlot"_s);
    auto *line = new QHBoxLayout(slot);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    row->setParent(slot);
    line->addWidget(row, 1);
    // A category row has its handle in its first column; only a row without one gets ours.
    QWidget *handle = row->findChild<QWidget *>(u"dragHandle"_s);
    if (handle == nullptr) {
        handle = new SlotDragHandle(slot);
        line->addWidget(handle);
    }
    // The index is the row count before this row joins, and it stays right because rows are added
    // and removed only at the end.
    new DragDriver(this, int(slots_.size()), handle);
    layout_->addWidget(slot);
    slots_.emplace_back(slot);
    rows_.emplace_back(row);
}

void CategoryList::removeLastRow() {
    if (slots_.empty()) {
        return;
    }
    // A drag of the row that is going ends here without a report; otherwise dragged_ would name an
    // index past the end.
    if (dragged_ && *dragged_ == rowCount() - 1) {
        dragged_.reset();
        dropLine_.reset();
        update();
    }
    if (QWidget *slot = slots_.back()) {
        slot->hide();
        // Out of the layout at once, so the column closes up now although the slot itself is
        // deleted only later.
        layout_->removeWidget(slot);
        slot->deleteLater();
    }
    slots_.pop_back();
    rows_.pop_back();
}

QWidget *CategoryList::rowAt(int index) const {
    return index >= 0 && index < rowCount() ? rows_[std::size_t(index)].data() : nullptr;
}

qreal CategoryList::liftOf(int index) const {
    if (index < 0 || index >= rowCount() || !slots_[std::size_t(index)]) {
        return 0;
    }
    // The cast relies on addRow being the one place that fills slots_, always with a RowSlot.
    return static_cast<RowSlot *>(slots_[std::size_t(index)].data())->lift.lift();
}

QWidget *CategoryList::handleAt(int index) const {
    if (index < 0 || index >= rowCount() || !slots_[std::size_t(index)]) {
        return nullptr;
    }
    QWidget *slot = slots_[std::size_t(index)];
    QWidget *own = slot->findChild<QWidget *>(u"dragHandle"_s);
    // The row's own handle comes first, in the same order of choice as in addRow.
    return own != nullptr ? own : slot->findChild<QWidget *>(u"categoryDragHandle"_s);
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
    const int insertion = insertionIndexAt(y);
    setLifted(oldIndex, false);
    // The drag state is cleared before the report, so a callback that changes the list finds no
    // drag under way.
    dragged_.reset();
    dropLine_.reset();
    update();
    // Both gaps next to the row leave it where it is: for row 1, insertion 1 is the gap above it
    // and 2 the gap below.
    if (insertion == oldIndex || insertion == oldIndex + 1) {
        return;
    }
    if (onReorder_) {
        onReorder_(oldIndex, insertion);
    }
}

// Returns the first row whose middle lies below y, or rowCount() when y is past them all. With
// three rows 40 high the middles are at 19, 59 and 99, so y = 50 gives 1 and y = 120 gives 3, the
// end of the list.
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
    if (auto *slot = static_cast<RowSlot *>(slots_[std::size_t(index)].data())) {
        slot->lift.setLifted(lifted);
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
        y = slots_.back()->geometry().bottom();
    }
    QPainter p(this);
    // The line is 2 high and straddles the gap between two rows; above the first row it is held at
    // 0 so that it isn't cut off at the list's edge.
    p.fillRect(QRect(0, std::max(0, y - 1), width(), 2), themeOf(this).colorScheme.primary);
}

} // namespace kavrin
