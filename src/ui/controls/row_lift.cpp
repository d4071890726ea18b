/*
 * Animates a number between 0 and 1 and paints a row's raised background with that strength. Each
 * change of state starts a new run from the current value, and every step asks the row to repaint.
 */
#include "ui/controls/row_lift.h"

#include "ui/controls/clock_animation.h"
#include "ui/theme/painting.h"

#include <QPainter>

namespace kavrin {

RowLift::RowLift(QWidget *row, Clock *clock) : row_(row), clock_(clock) {}

void RowLift::setLifted(bool lifted) {
    if (lifted == lifted_) {
        return;
    }
    lifted_ = lifted;
    const qreal to = lifted ? 1 : 0;
    // Bumped even when the value jumps at once, so an animation still running sees a newer number
    // and stops.
    const int run = ++run_;
    const qreal from = lift_;
    if (clock_ == nullptr || row_ == nullptr || !row_->isVisible()) {
        lift_ = to;
        if (row_ != nullptr) {
            row_->update();
        }
        return;
    }
    // The frames end with this lift (the scope's token), so `this` is there at every step.
    scope_.start(animateOnClock(*clock_, kDuration, easeInOutCurve(), [this, run, from, to](qreal t) {
        if (run != run_) {
            return false;
        }
        // Turned back at 0.4, the lift runs from 0.4 to 0 without a jump; at t 0.5 it is 0.2.
        lift_ = from + (to - from) * t;
        if (row_ != nullptr) {
            row_->update();
        }
        return true;
    }, scope_.token()));
}

void RowLift::paint(QPainter &painter, const QRectF &box, QColor colour, qreal radius) const {
    if (lift_ <= 0) {
        return;
    }
    // Scales the colour's own alpha: 0.8 at half lift gives 0.4.
    colour.setAlphaF(colour.alphaF() * float(lift_));
    painter.save();
    fillRoundedRect(painter, box, radius, colour);
    painter.restore();
}

} // namespace kavrin
