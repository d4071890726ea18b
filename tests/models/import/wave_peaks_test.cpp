#include "models/import/instrument.h"
#include "models/import/wave_peaks.h"
#include "../model_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kavrin {
namespace {

// What a row drew from every peak the local server sent: per pixel column, the loudest magnitude
// among the peaks that fall in it (at least one).
std::vector<double> drawnFromEveryPeak(const std::vector<double> &peaks, int width) {
    std::vector<double> columns;
    for (int x = 0; x < width; ++x) {
        const auto from = std::size_t(double(x) * peaks.size() / width);
        const auto to = std::max(from + 1, std::size_t(double(x + 1) * peaks.size() / width));
        double loudest = 0;
        for (std::size_t i = from; i < std::min(to, peaks.size()); ++i) {
            loudest = std::max(loudest, std::abs(peaks[i]));
        }
        columns.push_back(loudest);
    }
    return columns;
}

std::vector<double> signal(int count, const std::function<double(int)> &at) {
    std::vector<double> peaks;
    for (int i = 0; i < count; ++i) {
        peaks.push_back(at(i));
    }
    return peaks;
}

struct Signal {
    const char *name;
    std::function<double(int)> at;
};

const Signal kSignals[] = {
    {"tone under noise", [](int i) { return 0.5 * std::sin(i * 0.013) + 0.05 * std::sin(i * 7.1); }},
    {"drum hits", [](int i) { return std::exp(-std::fmod(i / 700.0, 1.0) * 6.0) * (i % 2 == 0 ? 1 : -1); }},
    {"one spike in silence", [](int i) { return i == 12345 || i == 345 ? -0.8 : 0.0; }},
    {"silence", [](int) { return 0.0; }},
};

// At the width they were narrowed to, and at any width when they were kept whole, each column
// shows the loudest peak the row showed from every peak, within a step of 16 bits of the loudest.
TEST(WavePeaks, EachColumnShowsTheLoudestPeakOfItsStretchAsEveryPeakDid) {
    for (const Signal &shape : kSignals) {
        for (const int count : {1000, 10000, 30000}) {
            const std::vector<double> peaks = signal(count, shape.at);
            for (const int width : {548, 10, 868}) {
                SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(count) + " peaks, " +
                             std::to_string(width) + " columns");
                const WavePeaks narrowed(peaks, width);
                EXPECT_EQ(narrowed.points(), count);
                const std::vector<double> drawn = drawnFromEveryPeak(peaks, width);
                const std::vector<double> shown = narrowed.columnPeaks(width);
                ASSERT_EQ(shown.size(), drawn.size());
                const double loudest = std::max(1e-9, narrowed.loudest());
                for (std::size_t x = 0; x < drawn.size(); ++x) {
                    ASSERT_NEAR(shown[x] / loudest, drawn[x] / loudest, 0.6 / 32767.0) << "column " << x;
                }
            }
        }
    }
}

// 30,000 peaks for a row 548 pixels wide take two 16-bit values a column: a few kilobytes where the
// reals took 240.
TEST(WavePeaks, TheFinestAnswerIsHeldInAFewKilobytes) {
    const WavePeaks narrowed(signal(30000, kSignals[0].at), 548);
    EXPECT_EQ(narrowed.columns(), 548);
    EXPECT_LE(narrowed.bytes(), 548 * 2 * sizeof(std::int16_t) + 64);
    // Up to two peaks a column there is nothing to gain: they are kept whole.
    EXPECT_EQ(WavePeaks(signal(1000, kSignals[0].at), 548).columns(), 0);
}

// The line the strip strokes goes through each column's two extremes in the order they came, so it
// rises and falls as the line through every peak did.
TEST(WavePeaks, TheLineGoesThroughEachColumnsExtremesInTheirOrder) {
    std::vector<double> peaks;
    for (int column = 0; column < 4; ++column) {
        // Each column of ten peaks dips and peaks: the odd ones dip first.
        for (int i = 0; i < 10; ++i) {
            const bool dipFirst = column % 2 == 1;
            peaks.push_back(i == 2 ? (dipFirst ? -0.5 : 1.0) : i == 7 ? (dipFirst ? 0.25 : -0.75) : 0.1);
        }
    }
    const auto line = WavePeaks(peaks, 4).linePoints(40);
    ASSERT_EQ(line.size(), 8u);
    const double expected[] = {1.0, -0.75, -0.5, 0.25, 1.0, -0.75, -0.5, 0.25};
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_NEAR(line[i].value, expected[i], 1e-4) << i;
        EXPECT_GE(line[i].x, double(i / 2) * 10) << i;
        EXPECT_LT(line[i].x, double(i / 2 + 1) * 10) << i;
    }
}

// A queued copy holds the same peaks; bytes that are not a copy's are refused, not read.
TEST(WavePeaks, ACopyMadeInMemoryHoldsTheSamePeaks) {
    for (const int columns : {0, 548}) {
        auto track = Instrument::create({.name = QStringLiteral("Kick")});
        track->samples = WavePeaks(signal(30000, kSignals[1].at), columns);
        EXPECT_EQ(Instrument::fromJson(track->toJson())->samples, track->samples) << columns;
    }
    Json garbled = Instrument::create({.name = QStringLiteral("Kick")})->toJson();
    std::vector<std::uint8_t> bytes = WavePeaks{0.5, 1.0}.toBytes();
    bytes.pop_back();
    garbled["samples"] = Json::binary(bytes);
    test::expectReadFails([&] { Instrument::fromJson(garbled); }, "samples", "a copy cut short");
}

} // namespace
} // namespace kavrin
