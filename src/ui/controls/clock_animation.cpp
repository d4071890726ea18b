/*
 * Drives a step callback from elapsed clock time in a coroutine loop: measure, step, then wait one
 * frame or whatever time is left.
 */
#include "ui/controls/clock_animation.h"

#include "base/async/clock.h"

#include <QDateTime>
#include <QPointF>

#include <algorithm>

namespace kavrin {

namespace {
constexpr std::chrono::milliseconds kFrame{16};
} // namespace

QEasingCurve easeInOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QCoro::Task<> animateOnClock(Clock &clock, std::chrono::milliseconds duration, QEasingCurve curve,
                             std::function<bool(qreal)> step, CancellationToken owned) {
    const QDateTime start = clock.now();
    while (true) {
        const qint64 elapsed = start.msecsTo(clock.now());
        // A zero or negative duration gives 1 at once, so there is one step and no division by
        // zero. Otherwise, 96 ms into 100 gives 0.96, and the wait below is 4 ms.
        const qreal t = duration.count() <= 0 ? 1.0 : std::clamp(qreal(elapsed) / qreal(duration.count()), 0.0, 1.0);
        if (!step(t >= 1.0 ? 1.0 : curve.valueForProgress(t)) || t >= 1.0) {
            co_return;
        }
        // The last frame lands on the end, so the animation ends at its duration.
        co_await clock.delay(std::min(kFrame, std::chrono::milliseconds(duration.count() - elapsed)), owned);
    }
}

} // namespace kavrin
