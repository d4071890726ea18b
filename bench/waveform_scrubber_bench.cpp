// One playback frame of an open imported card's scrubber over a 30000-peak waveform (the finest
// the list fetches), against drawing both waveform layers afresh as a frame would without the
// cached layers. Offscreen; the strip is as wide as on a 1440 px window.

#include "../tests/features/import/fake_player.h"
#include "features/import/internal/waveform_scrubber.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace kavrin;
using namespace std::chrono_literals;

constexpr int kPeaks = 30000;
constexpr int kWidth = 1440 / 2 - 92;

std::vector<double> peaks() {
    std::vector<double> samples;
    samples.reserve(kPeaks);
    for (int i = 0; i < kPeaks; ++i) {
        samples.push_back(std::sin(i * 0.7) * (0.2 + 0.8 * std::abs(std::sin(i * 0.002))));
    }
    return samples;
}

// A playing strip of a three-minute file, its ticker at hand.
struct PlayingStrip {
    PlayingStrip() {
        auto made = std::make_unique<test::ManualFrameTicker>();
        ticker = made.get();
        strip = std::make_unique<WaveformScrubber>(player, std::move(made),
                                                   WaveformScrubber::Params{.samples = WavePeaks(peaks(), kWidth),
                                                                            .durationSeconds = 180,
                                                                            .isActive = true,
                                                                            .width = kWidth});
        player->setSource(QStringLiteral("/stems/mix.wav"));
        player->reportPosition(1000);
        image.fill(Qt::transparent);
        // The layers are drawn at the first paint, as when the card opens.
        strip->render(&image);
    }

    // One display frame: the playhead moves and the strip paints.
    void frame() {
        elapsed += 16667us;
        ticker->tick(elapsed);
        strip->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }

    std::shared_ptr<test::FakePlayer> player = std::make_shared<test::FakePlayer>();
    test::ManualFrameTicker *ticker = nullptr;
    std::unique_ptr<WaveformScrubber> strip;
    QImage image{kWidth, WaveformScrubber::kHeight, QImage::Format_ARGB32_Premultiplied};
    std::chrono::microseconds elapsed{0};
};

// Both layers and the playhead drawn from the peaks, as a frame without the cache would.
void drawAfresh(QImage &image, const WavePeaks &samples, double fraction) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF box(0, 0, kWidth, WaveformScrubber::kHeight);
    WaveformScrubber::paintWaveform(painter, samples, box, QColor::fromRgba(WaveformScrubber::kWaveColour));
    painter.setClipRect(QRectF(0, 0, fraction * kWidth, WaveformScrubber::kHeight));
    WaveformScrubber::paintWaveform(painter, samples, box, QColor::fromRgba(WaveformScrubber::kPlayedColour));
    painter.setClipping(false);
    painter.fillRect(QRectF(fraction * kWidth, 0, WaveformScrubber::kPlayheadWidth, WaveformScrubber::kHeight),
                     QColor::fromRgba(WaveformScrubber::kPlayheadColour));
}

void BM_PlaybackFrame(benchmark::State &state) {
    PlayingStrip playing;
    for (auto _ : state) {
        playing.frame();
        benchmark::DoNotOptimize(playing.image.constBits());
    }
}
BENCHMARK(BM_PlaybackFrame)->Unit(benchmark::kMicrosecond);

void BM_BothLayersAfresh(benchmark::State &state) {
    const WavePeaks samples(peaks(), kWidth);
    QImage image(kWidth, WaveformScrubber::kHeight, QImage::Format_ARGB32_Premultiplied);
    double fraction = 0;
    for (auto _ : state) {
        fraction = std::fmod(fraction + 0.001, 1.0);
        drawAfresh(image, samples, fraction);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BothLayersAfresh)->Unit(benchmark::kMicrosecond);

// The two side by side on the same machine and load: how many times cheaper a frame is.
void BM_FrameAgainstAfreshRatio(benchmark::State &state) {
    using Clock = std::chrono::steady_clock;
    PlayingStrip playing;
    const WavePeaks samples(peaks(), kWidth);
    QImage image(kWidth, WaveformScrubber::kHeight, QImage::Format_ARGB32_Premultiplied);
    constexpr int kRounds = 30;
    double frameSeconds = 0;
    double afreshSeconds = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            playing.frame();
        }
        const auto between = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            drawAfresh(image, samples, 0.5);
        }
        const auto end = Clock::now();
        frameSeconds += std::chrono::duration<double>(between - begin).count();
        afreshSeconds += std::chrono::duration<double>(end - between).count();
    }
    const double rounds = double(state.iterations()) * kRounds;
    state.counters["frame_us"] = frameSeconds / rounds * 1e6;
    state.counters["afresh_us"] = afreshSeconds / rounds * 1e6;
    state.counters["afresh_per_frame"] = afreshSeconds / frameSeconds;
}
BENCHMARK(BM_FrameAgainstAfreshRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
