#pragma once

#include "file_cache.h"
#include "sound_file.h"

#include <memory>
#include <string>

namespace kavrin::localserver {

struct AudioFacts {
    bool corrupted = false;
    double duration = 0; // seconds
    int channels = 0;
    int sampleRate = 0;
    int bitDepth = 0;
    bool isSilence = false;        // every sample exactly zero
    bool nonFiniteSamples = false; // NaN or infinite samples were read; they count as zero
};

// Reads the facts of an audio file, streaming: memory stays bounded whatever the file's length.
// A file libsndfile can't open, or whose audio data ends before its header says, is corrupted.
// Throws AudioRefused for too many channels and DecodeStopped when `stop` says so.
AudioFacts readAudioFacts(const OpenFile &file, const StopTest &stop = neverStop);
AudioFacts readAudioFacts(const std::string &path, const StopTest &stop = neverStop);

// Keeps the facts of recently asked files like PeakCache keeps peaks: the app asks for one file's
// facts more than once (to classify it, then to refresh its card).
class FactsCache {
public:
    explicit FactsCache(std::size_t capacity = 256) : cache_(capacity) {}

    std::shared_ptr<const AudioFacts> facts(const std::string &path, const StopTest &stop = neverStop);

    bool decodesMoreThan(const std::string &path, std::int64_t lightBytes) const {
        return cache_.decodesMoreThan(path, lightBytes);
    }
    std::size_t decodeCount() const { return cache_.decodeCount(); }

private:
    FileCache<AudioFacts> cache_;
};

} // namespace kavrin::localserver
