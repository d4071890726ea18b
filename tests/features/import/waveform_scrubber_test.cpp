#include "features/import/internal/waveform_scrubber.h"

#include "fake_player.h"
#include "pixels.h"
#include "widget_harness.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr int kWidth = 200;

std::vector<double> wave(int count) {
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(std::sin(i * 0.3) * (0.3 + 0.7 * std::abs(std::sin(i * 0.01))));
    }
    return samples;
}

// One strip of a ten-second file on the fake player, with its ticker at hand.
class WaveformScrubberTest : public ::testing::Test {
protected:
    void make(bool active, double durationSeconds = 10, double positionMs = 0) {
        auto ticker = std::make_unique<test::ManualFrameTicker>();
        ticker_ = ticker.get();
        strip = std::make_unique<WaveformScrubber>(player, std::move(ticker),
                                                   WaveformScrubber::Params{.samples = WavePeaks(wave(300)),
                                                                            .durationSeconds = durationSeconds,
                                                                            .isActive = active,
                                                                            .positionMs = positionMs,
                                                                            .width = kWidth});
        strip->onFinished = [this] { ++finished; };
        strip->onSeek = [this](double ms) { seeks.push_back(ms); };
        player->setSource(u"/stems/kick.wav"_s);
        player->takeCalls();
    }

    void setActive(bool active, double positionMs) {
        WaveformScrubber::Params params = strip->params();
        params.isActive = active;
        params.positionMs = positionMs;
        strip->setParams(std::move(params));
    }

    QPoint at(int x) const { return {x, WaveformScrubber::kHeight / 2}; }

    std::shared_ptr<test::FakePlayer> player = std::make_shared<test::FakePlayer>();
    test::ManualFrameTicker *ticker_ = nullptr;
    std::unique_ptr<WaveformScrubber> strip;
    int finished = 0;
    std::vector<double> seeks;
};

TEST_F(WaveformScrubberTest, TheTickerStartsAtTheFirstPositionReportAndMovesThePlayheadByTheFrameTime) {
    make(true, 10, 2000);
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.2);
    // Activated but not reporting yet: no frames.
    EXPECT_FALSE(ticker_->isRunning());
    player->reportPosition(3000);
    ASSERT_TRUE(ticker_->isRunning());
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.3);
    ticker_->tick(16ms);
    ticker_->tick(516ms);
    EXPECT_DOUBLE_EQ(strip->positionMs(), 3516);
    // A report puts the playhead where the player is; frames go on from there.
    player->reportPosition(3400);
    ticker_->tick(616ms);
    EXPECT_DOUBLE_EQ(strip->positionMs(), 3500);
    EXPECT_EQ(ticker_->starts, 1);
    EXPECT_TRUE(player->takeCalls().isEmpty());
}

// Frames and the player's completion both see the end; the card hears of it once.
TEST_F(WaveformScrubberTest, TickerAndCompletionTogetherGiveOneOnFinished) {
    for (const bool tickerFirst : {true, false}) {
        SCOPED_TRACE(tickerFirst ? "frames first" : "completion first");
        finished = 0;
        make(true);
        player->reportPosition(9900);
        if (tickerFirst) {
            ticker_->tick(50ms);
            ticker_->tick(200ms);
            player->reachEnd();
        } else {
            player->reachEnd();
            ticker_->tick(50ms);
            ticker_->tick(200ms);
        }
        player->reportPosition(10000);
        player->reachEnd();
        EXPECT_EQ(finished, 1);
        EXPECT_DOUBLE_EQ(strip->fraction(), tickerFirst ? 1.0 : 0.99);
        EXPECT_FALSE(ticker_->isRunning());
    }
}

// A press seeks at once; a drag only previews, and seeks where it ends, past the edge the whole
// duration. Only the playing strip touches the player: another strip's file is not loaded in it.
TEST_F(WaveformScrubberTest, PressSeeksDragPreviewsAndSeeksWhereItEnds) {
    const struct {
        bool active;
        QStringList pressCalls;
        QStringList endCalls;
    } cases[] = {
        {true, {u"seek 2500"_s, u"resume"_s}, {u"seek 10000"_s, u"resume"_s}},
        {false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.active ? "playing strip" : "strip not playing");
        seeks.clear();
        make(c.active);
        test::showForInput(*strip);

        QTest::mousePress(strip.get(), Qt::LeftButton, {}, at(50));
        EXPECT_EQ(player->takeCalls(), c.pressCalls);
        EXPECT_EQ(seeks, std::vector<double>{2500});
        EXPECT_EQ(ticker_->isRunning(), c.active);

        for (const int x : {60, 120, 180, kWidth + 40}) {
            QTest::mouseMove(strip.get(), at(x));
        }
        EXPECT_TRUE(strip->isDragging());
        EXPECT_DOUBLE_EQ(strip->fraction(), 1.0);
        EXPECT_TRUE(player->takeCalls().isEmpty());
        EXPECT_EQ(seeks.size(), 1U);
        // While dragging the player's reports don't pull the playhead back.
        player->reportPosition(3000);
        EXPECT_DOUBLE_EQ(strip->fraction(), 1.0);

        QTest::mouseRelease(strip.get(), Qt::LeftButton, {}, at(kWidth + 40));
        EXPECT_FALSE(strip->isDragging());
        EXPECT_EQ(player->takeCalls(), c.endCalls);
        EXPECT_EQ(seeks, (std::vector<double>{2500, 10000}));
        EXPECT_EQ(finished, 0);
    }
}

TEST_F(WaveformScrubberTest, WithoutAnyDurationThePlayheadStaysLeftAndAPressSeeksToZero) {
    make(true, 0);
    test::showForInput(*strip);
    player->reportPosition(4000);
    ticker_->tick(500ms);
    EXPECT_DOUBLE_EQ(strip->fraction(), 0);
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, at(120));
    EXPECT_EQ(player->takeCalls(), (QStringList{u"seek 0"_s, u"resume"_s}));
    EXPECT_EQ(seeks, std::vector<double>{0});
}

TEST_F(WaveformScrubberTest, ThePlayersDurationReplacesTheClassifiedOneOnceLoaded) {
    player->loadAtOnce = false;
    player->fileDuration = 20000;
    make(true, 10);
    player->reportPosition(5000);
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.5);
    player->load();
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.25);
    // A strip that is not playing takes no other file's duration.
    make(false, 10);
    player->load();
    setActive(false, 5000);
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.5);
}

TEST_F(WaveformScrubberTest, OnlyThePlayingStripFollowsTheSharedPlayer) {
    make(false, 10, 1000);
    player->reportPosition(6000);
    player->reachEnd();
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.1);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(ticker_->isRunning());

    setActive(true, 1000);
    player->reportPosition(1200);
    EXPECT_TRUE(ticker_->isRunning());
    // It stops playing: it takes the card's position and stops its frames.
    setActive(false, 7000);
    EXPECT_FALSE(ticker_->isRunning());
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.7);
    player->reportPosition(1300);
    EXPECT_DOUBLE_EQ(strip->fraction(), 0.7);
}

TEST_F(WaveformScrubberTest, DrawsThePlayedPartInTheAccentColourUpToThePlayhead) {
    make(false, 10, 5000);
    // Drawn on nothing, so each pixel is the strip's own colour.
    QImage shot(strip->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    strip->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto near = [](const QColor &seen, QRgb colour) {
        return seen.alpha() > 80 && std::abs(seen.red() - qRed(colour)) < 24 &&
               std::abs(seen.green() - qGreen(colour)) < 24 && std::abs(seen.blue() - qBlue(colour)) < 24;
    };
    const auto columnHas = [&](int x, QRgb colour) {
        for (int y = 0; y < shot.height(); ++y) {
            if (near(shot.pixelColor(x, y), colour)) {
                return true;
            }
        }
        return false;
    };
    int played = 0;
    int unplayed = 0;
    for (int x = 2; x < kWidth - 2; x += 4) {
        if (x < 96) {
            played += columnHas(x, WaveformScrubber::kPlayedColour);
        } else if (x > 104) {
            unplayed += columnHas(x, WaveformScrubber::kWaveColour) && !columnHas(x, WaveformScrubber::kPlayedColour);
        }
    }
    EXPECT_GT(played, 18);
    EXPECT_GT(unplayed, 18);
    // The playhead at half the width, over the full height.
    for (const int y : {0, WaveformScrubber::kHeight / 2, WaveformScrubber::kHeight - 1}) {
        EXPECT_EQ(shot.pixelColor(100, y).rgba(), WaveformScrubber::kPlayheadColour) << y;
    }
}

// A second of a tone struck four times, as the local server's 30,000 signed peaks of it.
std::vector<double> struckTone() {
    constexpr int kFrames = 48000;
    constexpr int kPoints = 30000;
    std::vector<double> peaks;
    for (int i = 0; i < kPoints; ++i) {
        double loudest = 0;
        const int from = i * kFrames / kPoints;
        for (int frame = from; frame < std::max(from + 1, (i + 1) * kFrames / kPoints); ++frame) {
            const double fade = std::exp(-std::fmod(frame / 12000.0, 1.0) * 5.0);
            const double sample = 0.37 * std::sin(2 * std::numbers::pi * 440.0 * frame / 48000.0) * fade;
            loudest = std::abs(sample) > std::abs(loudest) ? sample : loudest;
        }
        peaks.push_back(loudest);
    }
    return peaks;
}

// How the strip drew every peak before they were narrowed: one translucent line through them all.
QImage drawnThroughEveryPeak(const std::vector<double> &peaks, QSize size, QRgb colour) {
    QImage shot(size, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    double loudest = 0;
    for (const double peak : peaks) {
        loudest = std::max(loudest, std::abs(peak));
    }
    QPolygonF line;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        line << QPointF(double(i) * size.width() / double(peaks.size()),
                        size.height() / 2.0 - peaks[i] * size.height() / 2.0 / loudest);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(colour), 1));
    painter.drawPolyline(line);
    return shot;
}

// Peaks narrowed to the strip's columns look as the line through every peak did, in the strip's
// colour and in the played one: within a level or two on average, a pixel at a stretch's end
// further off now and then.
TEST(WaveformDrawing, NarrowedPeaksLookAsTheLineThroughEveryPeakDid) {
    const std::vector<double> peaks = struckTone();
    const QSize size(408, WaveformScrubber::kHeight);
    for (const QRgb colour : {WaveformScrubber::kWaveColour, WaveformScrubber::kPlayedColour}) {
        SCOPED_TRACE(QColor::fromRgba(colour).name(QColor::HexArgb).toStdString());
        const QImage before = drawnThroughEveryPeak(peaks, size, colour);
        QImage now(size, QImage::Format_ARGB32_Premultiplied);
        now.fill(Qt::transparent);
        QPainter painter(&now);
        WaveformScrubber::paintWaveform(painter, WavePeaks(peaks, size.width()), QRectF(QPointF(), size),
                                        QColor::fromRgba(colour));
        painter.end();
        // The line through every peak is itself uneven by about eight levels inside a stretch; a
        // line through the two extremes of each column was off twice as often, in stripes.
        const test::Differences seen = test::differences(before, now, 8);
        EXPECT_LT(seen.mean, 1.7);
        EXPECT_LT(seen.beyond, size.width() * size.height() / 12);
    }
}

} // namespace
} // namespace kavrin
