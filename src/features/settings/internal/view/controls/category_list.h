#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kavrin {

class Clock;

// A column of rows that the user re-orders by dragging a row's handle. It moves nothing itself:
// it reports the dragged row's index and the insertion index, both counted in the list as it was
// before the move, and reports nothing for a drop on the row's own place. It does not scroll.
// A dragged row rises onto the raised surface colour, and settles back when dropped (RowLift), on
// `clock` (at once without one).
class CategoryList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleWidth = 24;

    using OnReorder = std::function<void(int oldIndex, int insertionIndex)>;

    explicit CategoryList(OnReorder onReorder, Clock *clock = nullptr, QWidget *parent = nullptr);

    // Takes the row over; its child named "dragHandle" drags it, or else a handle added at its right.
    void addRow(QWidget *row);
    // The last row goes (later: it may be running a handler of its own).
    void removeLastRow();
    int rowCount() const { return int(slots_.size()); }
    QWidget *rowAt(int index) const;
    QWidget *handleAt(int index) const;
    // How far the row at `index` is raised: 0 resting, 1 fully raised.
    qreal liftOf(int index) const;
    // The row being dragged, if any.
    std::optional<int> draggedRow() const { return dragged_; }

    // The drag as the handles drive it, in this list's coordinates.
    void beginDrag(int index);
    void dragTo(int y);
    void endDrag(int y);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int insertionIndexAt(int y) const;
    void setLifted(int index, bool lifted);

    OnReorder onReorder_;
    Clock *clock_;
    QVBoxLayout *layout_;
    std::vector<QPointer<QWidget>> slots_;
    std::vector<QPointer<QWidget>> rows_;
    std::optional<int> dragged_;
    std::optional<int> dropLine_;
};

} // namespace kavrin
