#pragma once

#include "fake_clock.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace kavrin::test {

// Turns the event loop and moves the fake time on in steps of 250 ms until `condition` holds.
inline bool turnUntil(FakeClock &clock, const std::function<bool()> &condition, int steps) {
    for (int i = 0; i < steps; ++i) {
        QCoreApplication::processEvents();
        if (condition()) {
            return true;
        }
        clock.advance(std::chrono::milliseconds(250));
    }
    return condition();
}

} // namespace kavrin::test
