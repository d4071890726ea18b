/*
 * Counts how often OncePerTurn's action runs when the Qt event loop is turned by hand. Requests
 * made before a turn should collapse into one run, and a settle should withdraw them until the
 * next request.
 */
#include "base/async/once_per_turn.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kavrin {
namespace {

TEST(OncePerTurn, RunsOnceForWhatTheTurnAskedUnlessSettledSince) {
    struct {
        const char *name;
        std::vector<char> steps; // r: request, s: settle
        int runs;
    } const cases[] = {
        {"asked thrice", {'r', 'r', 'r'}, 1},
        {"settled after asking", {'r', 's'}, 0},
        {"asked again after settling", {'r', 's', 'r'}, 1},
        {"settled with nothing asked", {'s'}, 0},
    };
    for (const auto &c : cases) {
        QObject owner;
        int runs = 0;
        OncePerTurn soon(&owner, [&runs] { ++runs; });
        for (const char step : c.steps) {
            step == 'r' ? soon.request() : soon.settle();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

TEST(OncePerTurn, AnAskWhileItRunsRunsItOnTheNextTurn) {
    QObject owner;
    int runs = 0;
    std::function<void()> action;
    // The action goes through a std::function filled in afterwards, because its body calls `soon`,
    // which must exist first.
    OncePerTurn soon(&owner, [&action] { action(); });
    action = [&] {
        if (++runs == 1) {
            soon.request();
        }
    };
    soon.request();
    QCoreApplication::processEvents();
    // The first turn brings runs to 1 and asks again; this one serves that request.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace kavrin
