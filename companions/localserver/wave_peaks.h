#pragma once

#include "peak_memory.h"
#include "sound_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavrin::localserver {

// The signed sample of largest magnitude over all channels, per block of `blockFrames` frames.
// A file of up to kMaxBlocks frames keeps one block per frame, so its peaks are exact; a longer file
// keeps at most kMaxBlocks blocks, so the summary stays small whatever the file's length. The app
// asks at most 30,000 points and draws at most a row's width of them: 65,536 blocks give each of
// its points two or more. A summary of a peak per frame of a five-second stem was four times the
// memory written per decode, a fifth of the local server's time in a drop of short stems.
struct PeakSummary {
    static constexpr std::int64_t kMaxBlocks = 1 << 16;
    std::int64_t frames = 0;
    std::int64_t blockFrames = 1;
    std::vector<float, PeakAllocator<float>> blockPeaks;
    // Samples that were NaN or infinite; they count as silence in the peaks.
    bool nonFiniteSamples = false;

    // The block length for a file of `frames` frames; safe for libsndfile's "length unknown".
    static std::int64_t blockFramesFor(std::int64_t frames);
};

// Gathers the block peaks of interleaved samples read in order. Knowing the file's length the blocks
// are laid out for it; without, they start a frame long and double whenever kMaxBlocks fill up.
class PeakBlocks {
public:
    PeakBlocks(int channels, std::optional<std::int64_t> frames);
    void add(const float *samples, std::int64_t frames);
    PeakSummary finish() &&;

private:
    std::size_t channels_;
    bool known_;
    PeakSummary summary_;
    float blockPeak_ = 0.0F;
    std::int64_t framesInBlock_ = 0;
    std::int64_t read_ = 0;
};

// The peak summary of a whole decode (see readAudio). Throws std::runtime_error when the file can't
// be read, AudioRefused for too many channels and DecodeStopped when stopped.
PeakSummary summarisePeaks(const OpenFile &file, const StopTest &stop = neverStop);
PeakSummary summarisePeaks(const std::string &path, const StopTest &stop = neverStop);

// `numPoints` buckets over the whole file, each the signed sample of largest magnitude in it. With
// more points than blocks a block shows in several neighbouring points. An empty file gives none.
std::vector<float> peaksFromSummary(const PeakSummary &summary, int numPoints);

} // namespace kavrin::localserver
