#pragma once

#include <cstdint>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavrin::localserver {

// The signed sample of largest magnitude over all channels, per block of `blockFrames` frames.
// A file of up to kMaxBlocks frames keeps one block per frame, so its peaks are exact; a longer file
// keeps at most kMaxBlocks blocks, so the summary stays small whatever the file's length.
struct PeakSummary {
    static constexpr std::int64_t kMaxBlocks = 1 << 20;
    std::int64_t frames = 0;
    std::int64_t blockFrames = 1;
    std::vector<float> blockPeaks;
};

// Decodes the file once, in chunks. Throws std::runtime_error when the file can't be read.
PeakSummary summarisePeaks(const std::string &path);

// `numPoints` buckets over the whole file, each the signed sample of largest magnitude in it. With
// more points than blocks a block shows in several neighbouring points. An empty file gives none.
std::vector<float> peaksFromSummary(const PeakSummary &summary, int numPoints);

// Keeps the summaries of recently asked files, keyed by path, size and modification time, so the
// app's three calls for one file (1000, 10000, 30000 points) decode it once. Calls for a file that
// is being decoded wait for that decode instead of starting another.
class PeakCache {
public:
    explicit PeakCache(std::size_t capacity = 8) : capacity_(capacity) {}

    std::shared_ptr<const PeakSummary> summary(const std::string &path);

    // How many decodes ran; for tests and benchmarks.
    std::size_t decodeCount() const;

private:
    using Key = std::tuple<std::string, std::int64_t, std::int64_t>;
    using Summary = std::shared_future<std::shared_ptr<const PeakSummary>>;

    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<Key, Summary> entries_;
    std::list<Key> recent_; // most recent first
    std::size_t decodes_ = 0;
};

} // namespace kavrin::localserver
