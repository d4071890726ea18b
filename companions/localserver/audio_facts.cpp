#include "audio_facts.h"

#include "sound_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavrin::localserver {

namespace {

constexpr sf_count_t kTailFrames = 1024;

int bitDepthOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 8;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        // 16-bit PCM, and what lossy decoders (MP3, Vorbis, Opus) hand out.
        return 16;
    }
}

// Reads until the first sample that isn't zero (NaN and infinity count as zero); a short read before
// the announced end means the data is damaged. A file whose length is unknown is read to its end,
// which gives its length. Returns false for a damaged file.
bool scanForSound(const SoundFile &file, AudioFacts &facts, const StopTest &stop) {
    const SF_INFO &info = file.info();
    const bool known = file.knowsLength();
    const auto isSound = [&facts](float sample) {
        if (!std::isfinite(sample)) {
            facts.nonFiniteSamples = true;
            return false;
        }
        return sample != 0.0F;
    };
    // Only float and double files can hold samples that aren't numbers; those are read whole, so
    // that one after the first sound is reported too.
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    const bool mayHoldNonFinite = encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
    bool silent = true;
    const auto read = file.readBlocks(stop, [&](const float *samples, sf_count_t frames) {
        const float *end = samples + frames * info.channels;
        if (silent) {
            silent = std::none_of(samples, end, isSound);
        }
        if (!silent && mayHoldNonFinite && !facts.nonFiniteSamples) {
            facts.nonFiniteSamples = std::any_of(samples, end, [](float sample) { return !std::isfinite(sample); });
        }
        return silent || !known || (mayHoldNonFinite && !facts.nonFiniteSamples);
    });
    if (!read) {
        return false;
    }
    const sf_count_t framesRead = *read;
    facts.isSilence = silent;
    if (!known) {
        facts.duration = static_cast<double>(framesRead) / info.samplerate;
        return true;
    }
    if (silent || info.frames <= kTailFrames || framesRead == info.frames) {
        return true;
    }
    // Sound was found early; read the last frames too, so a file damaged further on is noticed
    // without decoding all of it.
    if (sf_seek(file.handle(), info.frames - kTailFrames, SEEK_SET) < 0) {
        return false;
    }
    const sf_count_t framesPerRead = file.framesPerRead();
    std::vector<float> buffer(static_cast<std::size_t>(framesPerRead * info.channels));
    for (sf_count_t left = kTailFrames; left > 0;) {
        const sf_count_t got = sf_readf_float(file.handle(), buffer.data(), std::min(left, framesPerRead));
        if (got <= 0) {
            return false;
        }
        left -= got;
    }
    return sf_error(file.handle()) == SF_ERR_NO_ERROR;
}

} // namespace

AudioFacts readAudioFacts(const OpenFile &opened, const StopTest &stop) {
    AudioFacts facts;
    const SoundFile file(opened);
    if (!file.isOpen() || file.isTruncated()) {
        facts.corrupted = true;
        return facts;
    }
    file.checkChannels();
    const SF_INFO &info = file.info();
    facts.channels = info.channels;
    facts.sampleRate = info.samplerate;
    facts.duration = static_cast<double>(info.frames) / info.samplerate;
    facts.bitDepth = bitDepthOf(info.format);
    facts.corrupted = !scanForSound(file, facts, stop);
    return facts;
}

AudioFacts readAudioFacts(const std::string &path, const StopTest &stop) {
    const OpenFile file(path);
    return readAudioFacts(file, stop);
}

std::shared_ptr<const AudioFacts> FactsCache::facts(const std::string &path, const StopTest &stop) {
    return cache_.get(path, stop, [&stop](const OpenFile &file) { return readAudioFacts(file, stop); });
}

} // namespace kavrin::localserver
