#pragma once

#include "base/async/task_scope.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <chrono>

class QPainter;

namespace kavrin {

class Clock;

// The lift of a row the user drags in a reorderable list: the row rises onto a raised surface in
// 200 ms when the drag begins and settles back as fast when it ends, on `clock` (at once without
// one, or while the row is hidden). The row holds it and paints it under its content.
class RowLift {
public:
    static constexpr std::chrono::milliseconds kDuration{200};

    RowLift(QWidget *row, Clock *clock);
    RowLift(const RowLift &) = delete;
    RowLift &operator=(const RowLift &) = delete;

    void setLifted(bool lifted);
    bool isLifted() const { return lifted_; }
    // 0 resting, 1 fully raised.
    qreal lift() const { return lift_; }
    // The raised surface: `colour`, faded in with the lift, over `box` with rounded corners.
    void paint(QPainter &painter, const QRectF &box, QColor colour, qreal radius) const;

private:
    QPointer<QWidget> row_;
    Clock *clock_;
    qreal lift_ = 0;
    bool lifted_ = false;
    // Bumped by each new animation, so an older one stops.
    int run_ = 0;
    // The running animation: it goes with the lift.
    TaskScope scope_;
};

} // namespace kavrin
