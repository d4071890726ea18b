#include "wave_peaks.h"

#include "sound_file.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <sys/stat.h>

namespace kavrin::localserver {

namespace {

constexpr sf_count_t kChunkFrames = 32768;

// Of two signed peaks the larger in magnitude; on a tie the positive one.
float louder(float a, float b) {
    const float magnitudeA = std::fabs(a);
    const float magnitudeB = std::fabs(b);
    if (magnitudeA != magnitudeB) {
        return magnitudeA > magnitudeB ? a : b;
    }
    return std::max(a, b);
}

// The loudest of a run of samples, from its extremes (a loop the compiler vectorises).
float loudestOf(const float *samples, std::size_t count) {
    float high = 0.0F;
    float low = 0.0F;
    for (std::size_t i = 0; i < count; ++i) {
        high = std::max(high, samples[i]);
        low = std::min(low, samples[i]);
    }
    return high >= -low ? high : low;
}

} // namespace

PeakSummary summarisePeaks(const std::string &path) {
    const SoundFile file(path);
    if (!file.isOpen() || file.isTruncated()) {
        throw std::runtime_error("cannot read the audio file");
    }
    const SF_INFO &info = file.info();
    PeakSummary summary;
    summary.frames = info.frames;
    summary.blockFrames = std::max<std::int64_t>(1, (info.frames + PeakSummary::kMaxBlocks - 1) / PeakSummary::kMaxBlocks);
    summary.blockPeaks.reserve(static_cast<std::size_t>((info.frames + summary.blockFrames - 1) / summary.blockFrames));

    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames) * channels);
    float blockPeak = 0.0F;
    std::int64_t framesInBlock = 0;
    std::int64_t framesRead = 0;
    while (framesRead < info.frames) {
        const sf_count_t got = sf_readf_float(file.handle(), buffer.data(), std::min(kChunkFrames, info.frames - framesRead));
        if (got <= 0) {
            throw std::runtime_error("the audio data ends early");
        }
        framesRead += got;
        std::int64_t offset = 0;
        while (offset < got) {
            const std::int64_t take = std::min<std::int64_t>(got - offset, summary.blockFrames - framesInBlock);
            blockPeak = louder(blockPeak, loudestOf(buffer.data() + offset * static_cast<std::int64_t>(channels),
                                                    static_cast<std::size_t>(take) * channels));
            framesInBlock += take;
            offset += take;
            if (framesInBlock == summary.blockFrames) {
                summary.blockPeaks.push_back(blockPeak);
                blockPeak = 0.0F;
                framesInBlock = 0;
            }
        }
    }
    if (framesInBlock > 0) {
        summary.blockPeaks.push_back(blockPeak);
    }
    return summary;
}

std::vector<float> peaksFromSummary(const PeakSummary &summary, int numPoints) {
    const auto blocks = static_cast<std::int64_t>(summary.blockPeaks.size());
    std::vector<float> peaks;
    if (blocks == 0 || numPoints <= 0) {
        return peaks;
    }
    peaks.reserve(static_cast<std::size_t>(numPoints));
    for (std::int64_t point = 0; point < numPoints; ++point) {
        const std::int64_t first = point * blocks / numPoints;
        const std::int64_t last = std::max(first + 1, (point + 1) * blocks / numPoints);
        float peak = summary.blockPeaks[static_cast<std::size_t>(first)];
        for (std::int64_t block = first + 1; block < last; ++block) {
            peak = louder(peak, summary.blockPeaks[static_cast<std::size_t>(block)]);
        }
        peaks.push_back(peak);
    }
    return peaks;
}

std::shared_ptr<const PeakSummary> PeakCache::summary(const std::string &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot read the audio file");
    }
    const Key key{path, static_cast<std::int64_t>(status.st_size),
                  static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};

    std::promise<std::shared_ptr<const PeakSummary>> promise;
    Summary pending;
    bool decodeHere = false;
    {
        const std::lock_guard lock(mutex_);
        recent_.remove(key);
        recent_.push_front(key);
        if (const auto found = entries_.find(key); found != entries_.end()) {
            pending = found->second;
        } else {
            pending = promise.get_future().share();
            entries_.emplace(key, pending);
            decodeHere = true;
            ++decodes_;
            while (recent_.size() > capacity_) {
                entries_.erase(recent_.back());
                recent_.pop_back();
            }
        }
    }
    if (decodeHere) {
        try {
            promise.set_value(std::make_shared<const PeakSummary>(summarisePeaks(path)));
        } catch (...) {
            promise.set_exception(std::current_exception());
            // A failed read is not kept: the file may be complete by the next call.
            const std::lock_guard lock(mutex_);
            entries_.erase(key);
            recent_.remove(key);
        }
    }
    return pending.get();
}

std::size_t PeakCache::decodeCount() const {
    const std::lock_guard lock(mutex_);
    return decodes_;
}

} // namespace kavrin::localserver
