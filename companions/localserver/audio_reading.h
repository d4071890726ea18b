#pragma once

#include "audio_facts.h"
#include "file_cache.h"
#include "wave_peaks.h"

#include <memory>
#include <optional>
#include <string>

namespace kavrin::localserver {

// All the app asks of one file, from one decode: its facts for the classification and the
// silence and stereo checks, and the summary its waveform peaks come from.
struct AudioReading {
    AudioFacts facts;
    // None when the file can't be read to its end; peakError then says why.
    std::optional<PeakSummary> peaks;
    std::string peakError;

    // What the reading holds in memory, as the cache's budget counts it.
    std::size_t bytes() const {
        return sizeof(AudioReading) + (peaks ? PeakMemory::footprint(peaks->blockPeaks.capacity() * sizeof(float)) : 0);
    }
};

// Decodes the file once, in bounded chunks. A file libsndfile can't open, or whose audio data ends
// before its header says, is corrupted and has no peaks. Throws AudioRefused for too many channels
// and DecodeStopped when `stop` says so.
AudioReading readAudio(const OpenFile &file, const StopTest &stop = neverStop);

// Keeps the readings of recently asked files, so the app's calls for one file (its classification,
// a refresh, three waveform resolutions) decode it once. The peaks of a long file take up to 256 KiB,
// so the readings are bounded by their bytes as well as by their number, and by fewer between
// bursts of reads than during them.
class ReadingCache {
public:
    static constexpr std::size_t kCapacity = 256;
    // A drop's waveforms are asked once its classification is over: a budget that held a whole
    // drop's readings for them would be hundreds of megabytes. Every reading held beyond a small
    // drop's is memory touched for the first time, which costs more than decoding a short file
    // again (500 short stems classified in 0.25 s, not 0.31 s as with 128 MiB, for 2% more decodes).
    static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
    // What stays kept between bursts of reads: the most recently asked readings, two songs'.
    static constexpr std::size_t kRestingBytes = std::size_t{8} << 20;

    ReadingCache() : cache_(kCapacity, kMaxBytes, [](const AudioReading &reading) { return reading.bytes(); }) {}

    using Clock = FileCache<AudioReading>::Clock;
    using Pending = FileCache<AudioReading>::Pending;

    // See FileCache::get.
    std::shared_ptr<const AudioReading> reading(const std::string &path, const StopTest &gone = neverStop,
                                                Clock::time_point deadline = Clock::time_point::max(),
                                                const Pending &waited = {}) {
        return cache_.get(path, gone, deadline, readAudio, waited);
    }
    using Outlook = FileCache<AudioReading>::Outlook;
    Outlook outlook(const std::string &path, StopTest gone, std::int64_t lightBytes) const {
        return cache_.outlook(path, std::move(gone), lightBytes);
    }
    Pending underWay(const std::string &path, StopTest gone) const { return cache_.underWay(path, std::move(gone)); }
    std::size_t decodeCount() const { return cache_.decodeCount(); }
    // Once a burst of reads is over, keeps only kRestingBytes of readings.
    void rest() { cache_.trimTo(kRestingBytes); }

private:
    FileCache<AudioReading> cache_;
};

} // namespace kavrin::localserver
