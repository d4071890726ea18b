#include "wave_peaks.h"

#include "audio_reading.h"

#include <algorithm>
#include <cstdint>
#include <bit>
#include <cstring>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace kavrin::localserver {

namespace {

// Of two signed peaks the larger in magnitude; on a tie the positive one.
float louder(float a, float b) {
    const float magnitudeA = std::fabs(a);
    const float magnitudeB = std::fabs(b);
    if (magnitudeA != magnitudeB) {
        return magnitudeA > magnitudeB ? a : b;
    }
    return std::max(a, b);
}

// Eight floats as one value of the compiler's vector extension: element-wise max and min map onto
// the processor's vector instructions (SSE, NEON), which plain loops over floats don't get.
using FloatLanes = float __attribute__((vector_size(32)));
using IntLanes = int __attribute__((vector_size(32)));

// Whether any lane is set.
bool anySet(const IntLanes &lanes) {
    bool set = false;
    for (std::size_t lane = 0; lane < sizeof(IntLanes) / sizeof(int); ++lane) {
        set = set || lanes[lane] != 0;
    }
    return set;
}

// The signed loudest of a run of samples, the positive one on a tie and +0 when all are zeros,
// eight lanes at a time. A sample that isn't finite sets bits in `bad` (x - x is +0, no bit set,
// only for a finite x); the answer then means nothing. Max and min are exact, so the lanes find
// the very sample a plain loop finds (a zero of either sign compares equal to the +0 they start
// from and is never taken).
float loudestOfRun(const float *samples, std::size_t count, IntLanes &bad) {
    constexpr std::size_t kLanes = sizeof(FloatLanes) / sizeof(float);
    FloatLanes high{};
    FloatLanes low{};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        FloatLanes lanes;
        std::memcpy(&lanes, samples + i, sizeof lanes);
        high = high < lanes ? lanes : high;
        low = low > lanes ? lanes : low;
        bad |= reinterpret_cast<IntLanes>(lanes - lanes);
    }
    float top = 0.0F;
    float bottom = 0.0F;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        top = std::max(top, high[lane]);
        bottom = std::min(bottom, low[lane]);
    }
    for (; i < count; ++i) {
        top = std::max(top, samples[i]);
        bottom = std::min(bottom, samples[i]);
        bad[0] |= std::bit_cast<int>(samples[i] - samples[i]);
    }
    return top >= -bottom ? top : bottom;
}

// The loudest of a run of samples. Samples that aren't finite count as silence: they are found on
// the way and then the run is gone over again.
float loudestOf(const float *samples, std::size_t count, bool &nonFinite) {
    IntLanes bad{};
    const float loudest = loudestOfRun(samples, count, bad);
    if (!anySet(bad)) {
        return loudest;
    }
    nonFinite = true;
    float top = 0.0F;
    float bottom = 0.0F;
    for (std::size_t j = 0; j < count; ++j) {
        if (std::isfinite(samples[j])) {
            top = std::max(top, samples[j]);
            bottom = std::min(bottom, samples[j]);
        }
    }
    return top >= -bottom ? top : bottom;
}

// The peaks of blocks of a few samples each, in one pass that also tells whether every sample was
// finite (x - x has no bit set only for a finite x). With the block's length known at compile time
// the loop over the blocks is vectorised; a loop per block of a length known only at run time is
// not, and costs as much as the decode. A frame-long block's peak is its sample; adding zero turns
// -0 into 0, as the extremes do.
template<std::int64_t kSamples>
bool peaksOfBlocksOf(const float *run, std::int64_t blocks, float *out) {
    std::uint32_t bad = 0;
    for (std::int64_t block = 0; block < blocks; ++block, run += kSamples) {
        float top = 0.0F;
        float bottom = 0.0F;
        for (std::int64_t i = 0; i < kSamples; ++i) {
            top = std::max(top, run[i]);
            bottom = std::min(bottom, run[i]);
            bad |= std::bit_cast<std::uint32_t>(run[i] - run[i]);
        }
        out[block] = kSamples == 1 ? run[0] + 0.0F : top >= -bottom ? top : bottom;
    }
    return bad == 0;
}

template<std::int64_t... kSamples>
bool smallBlockPeaksOf(const float *run, std::int64_t blocks, std::int64_t blockSamples, float *out,
                       std::integer_sequence<std::int64_t, kSamples...>) {
    bool finite = true;
    ((blockSamples == kSamples + 1 ? (finite = peaksOfBlocksOf<kSamples + 1>(run, blocks, out)) : false), ...);
    return finite;
}

// The peak of each of `blocks` runs of `blockSamples` samples, written to `out`; false when a
// sample isn't finite (`out` then holds nothing of use). Blocks of up to 15 samples go as above;
// longer ones, eight lanes at a time each.
bool extremesOfBlocks(const float *run, std::int64_t blocks, std::int64_t blockSamples, float *out) {
    constexpr std::int64_t kLanes = sizeof(FloatLanes) / sizeof(float);
    if (blockSamples < 2 * kLanes) {
        return smallBlockPeaksOf(run, blocks, blockSamples, out, std::make_integer_sequence<std::int64_t, 2 * kLanes - 1>{});
    }
    IntLanes bad{};
    for (std::int64_t block = 0; block < blocks; ++block, run += blockSamples) {
        out[block] = loudestOfRun(run, static_cast<std::size_t>(blockSamples), bad);
    }
    return !anySet(bad);
}

} // namespace

std::int64_t PeakSummary::blockFramesFor(std::int64_t frames) {
    return std::max<std::int64_t>(1, frames / kMaxBlocks + (frames % kMaxBlocks != 0 ? 1 : 0));
}

PeakBlocks::PeakBlocks(int channels, std::optional<std::int64_t> frames)
    : channels_(static_cast<std::size_t>(std::max(1, channels))), known_(frames.has_value()) {
    if (frames) {
        summary_.frames = *frames;
        summary_.blockFrames = PeakSummary::blockFramesFor(*frames);
        summary_.blockPeaks.reserve(
            static_cast<std::size_t>((*frames + summary_.blockFrames - 1) / summary_.blockFrames));
    }
}

void PeakBlocks::add(const float *samples, std::int64_t frames) {
    const auto channels = static_cast<std::int64_t>(channels_);
    // Whole blocks take their plain extremes in one pass that also tells whether every sample was
    // finite, as mostly they all are; a read that holds one that isn't goes the careful way below.
    bool careful = !known_;
    std::int64_t offset = 0;
    while (offset < frames) {
        if (!careful && framesInBlock_ == 0) {
            const std::int64_t whole = (frames - offset) / summary_.blockFrames;
            // Written in place: a push per block cost more than the decode.
            const std::size_t first = summary_.blockPeaks.size();
            summary_.blockPeaks.resize(first + static_cast<std::size_t>(whole));
            if (extremesOfBlocks(samples + offset * channels, whole, summary_.blockFrames * channels,
                                 summary_.blockPeaks.data() + first)) {
                offset += whole * summary_.blockFrames;
                if (offset == frames) {
                    break;
                }
            } else {
                summary_.blockPeaks.resize(first);
                careful = true;
            }
        }
        const std::int64_t take = std::min<std::int64_t>(frames - offset, summary_.blockFrames - framesInBlock_);
        bool nonFinite = false;
        blockPeak_ = louder(blockPeak_, loudestOf(samples + offset * channels, static_cast<std::size_t>(take * channels), nonFinite));
        summary_.nonFiniteSamples = summary_.nonFiniteSamples || nonFinite;
        framesInBlock_ += take;
        offset += take;
        if (framesInBlock_ == summary_.blockFrames) {
            summary_.blockPeaks.push_back(blockPeak_);
            blockPeak_ = 0.0F;
            framesInBlock_ = 0;
            if (!known_ && static_cast<std::int64_t>(summary_.blockPeaks.size()) == PeakSummary::kMaxBlocks) {
                // Not knowing the length ahead, the blocks double in length whenever they fill up.
                auto &peaks = summary_.blockPeaks;
                for (std::size_t block = 0; block < peaks.size() / 2; ++block) {
                    peaks[block] = louder(peaks[2 * block], peaks[2 * block + 1]);
                }
                peaks.resize(peaks.size() / 2);
                summary_.blockFrames *= 2;
            }
        }
    }
    read_ += frames;
}

PeakSummary PeakBlocks::finish() && {
    if (framesInBlock_ > 0) {
        summary_.blockPeaks.push_back(blockPeak_);
    }
    if (!known_) {
        summary_.frames = read_;
    }
    return std::move(summary_);
}

PeakSummary summarisePeaks(const OpenFile &file, const StopTest &stop) {
    AudioReading reading = readAudio(file, stop);
    if (!reading.peaks) {
        throw std::runtime_error(reading.peakError);
    }
    return std::move(*reading.peaks);
}

PeakSummary summarisePeaks(const std::string &path, const StopTest &stop) {
    const OpenFile file(path);
    return summarisePeaks(file, stop);
}

std::vector<float> peaksFromSummary(const PeakSummary &summary, int numPoints) {
    const auto blocks = static_cast<std::int64_t>(summary.blockPeaks.size());
    std::vector<float> peaks;
    if (blocks == 0 || numPoints <= 0) {
        return peaks;
    }
    peaks.reserve(static_cast<std::size_t>(numPoints));
    const float *block = summary.blockPeaks.data();
    for (std::int64_t point = 0; point < numPoints; ++point) {
        const std::int64_t first = point * blocks / numPoints;
        const std::int64_t last = std::max(first + 1, (point + 1) * blocks / numPoints);
        // Block peaks are finite and never -0: the louder of a run, the positive one on a tie, is
        // the loudest of its samples.
        IntLanes ignored{};
        peaks.push_back(loudestOfRun(block + first, static_cast<std::size_t>(last - first), ignored));
    }
    return peaks;
}

} // namespace kavrin::localserver
