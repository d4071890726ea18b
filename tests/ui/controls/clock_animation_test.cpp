/*
 * Runs one linear animation twice on a clock moved by hand, once with its owning TaskScope kept
 * and once with it destroyed half-way, and compares the progress values recorded before and after
 * that point.
 */
#include "base/async/task_scope.h"
#include "ui/controls/clock_animation.h"

#include "fake_clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {
namespace {

using namespace std::chrono_literals;

// A widget's animation runs to its end while its owner stays; once the owner goes, no step runs
// after and nothing is left waiting on the clock.
TEST(ClockAnimation, EndsWithItsOwner) {
    const struct {
        const char *name;
        bool ownerGoes;
    } cases[] = {{"owner stays", false}, {"owner goes half-way", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        auto owner = std::make_unique<TaskScope>();
        // Shared with the step callback, so the record stays valid whichever ends first, the test
        // body or the animation.
        const auto steps = std::make_shared<std::vector<qreal>>();
        owner->start(animateOnClock(clock, 160ms, QEasingCurve(QEasingCurve::Linear),
                                    [steps](qreal progress) {
                                        steps->push_back(progress);
                                        return true;
                                    },
                                    owner->token()));
        // 80 of 160 ms is half the run, so the last linear progress must still be below 1.0.
        clock.advance(80ms);
        const std::size_t halfWay = steps->size();
        ASSERT_GT(halfWay, 1U);
        EXPECT_LT(steps->back(), 1.0);
        if (c.ownerGoes) {
            owner.reset();
            // A called-off wait resumes on a later turn of the event loop, so the clock is asked
            // only after a few turns.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(clock.nextDueIn(), std::nullopt);
        }
        // 80 + 200 = 280 ms, well past the 160 ms end.
        clock.advance(200ms);
        if (c.ownerGoes) {
            EXPECT_EQ(steps->size(), halfWay);
        } else {
            EXPECT_EQ(steps->back(), 1.0);
            EXPECT_EQ(clock.nextDueIn(), std::nullopt);
        }
    }
}

} // namespace
} // namespace kavrin
