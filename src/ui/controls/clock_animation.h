#pragma once

#include "base/async/cancellation.h"

#include <QCoroTask>
#include <QEasingCurve>

#include <chrono>
#include <functional>

namespace kavrin {

class Clock;

// Flutter's ease-in-out, the cubic (0.42, 0) (0.58, 1).
QEasingCurve easeInOutCurve();

// Runs an animation on `clock`: about once a frame `step` gets the eased progress, ending with 1.
// Progress follows the clock's time, so a late frame skips ahead and a test's fake clock drives it
// frame by frame. A step that returns false ends the animation there (a newer animation took over);
// `owned` (its owner's TaskScope token) ends it at the next frame's wait, with no step after it.
QCoro::Task<> animateOnClock(Clock &clock, std::chrono::milliseconds duration, QEasingCurve curve,
                             std::function<bool(qreal progress)> step, CancellationToken owned = {});

} // namespace kavrin
