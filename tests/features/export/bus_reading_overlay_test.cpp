/*
 * Checks the arithmetic and wording behind the bus reading overlay through free functions, with no
 * widget and no running clock: a track count gives a time constant, the count and elapsed time
 * give a progress, and the progress gives the percentage text.
 */
#include "features/export/internal/bus_reading_overlay.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(BusReadingOverlay, TheTimeConstantFollowsTheTrackCountWithinItsBounds) {
    // Half the track count, held between 3 and 600, over 1.9: 7 tracks give 3.5 / 1.9, while 6
    // fall on the lower bound. A count of zero or less counts as 6.0 instead.
    const std::vector<std::pair<int, double>> cases{
        {0, 6.0 / 1.9}, {-3, 6.0 / 1.9}, {1, 3.0 / 1.9}, {6, 3.0 / 1.9}, {7, 3.5 / 1.9},
        {100, 50.0 / 1.9}, {1200, 600.0 / 1.9}, {5000, 600.0 / 1.9}};
    for (const auto &[tracks, tau] : cases) {
        EXPECT_NEAR(busReadingTau(tracks), tau, 1e-9) << tracks << " tracks";
    }
}

TEST(BusReadingOverlay, ThePercentageRisesWithTheClockAndStopsAt99) {
    struct Case {
        int tracks;
        std::chrono::milliseconds elapsed;
        QString text;
    };
    // The texts fit 1 - exp(-t / tau), rounded: 100 tracks have tau 26.3 s, so 5 s give 0.173, or
    // 17%.
    const std::vector<Case> cases{
        {0, 0ms, u"0%"_s},         {0, 3200ms, u"64%"_s},       {0, 3158ms, u"63%"_s},
        {100, 5s, u"17%"_s},       {1, 1579ms, u"63%"_s},       {0, -5s, u"0%"_s},
        {100, 1000s, u"99%"_s},    {1200, 86400s, u"99%"_s},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(std::to_string(each.tracks) + " tracks after " + std::to_string(each.elapsed.count()) + " ms");
        const double progress = busReadingProgress(each.tracks, each.elapsed);
        EXPECT_GE(progress, 0.0);
        EXPECT_LE(progress, 0.99);
        EXPECT_EQ(busReadingPercentText(progress), each.text);
    }
}

TEST(BusReadingOverlay, TheLineNamesTheTrackCount) {
    EXPECT_EQ(busReadingLine(0), u"Loading input and output routing from your session."_s);
    EXPECT_EQ(busReadingLine(1), u"Loading input and output routing for 1 track."_s);
    EXPECT_EQ(busReadingLine(2), u"Loading input and output routing for 2 tracks."_s);
}

} // namespace
} // namespace kavrin
