#include "audio_facts.h"

#include "sound_file.h"

#include <algorithm>
#include <vector>

namespace kavrin::localserver {

namespace {

constexpr sf_count_t kChunkFrames = 16384;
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

// Reads until the first sample that isn't zero; a short read before the announced end means the
// data is damaged. Returns false for a damaged file.
bool scanForSound(const SoundFile &file, bool &silent) {
    const SF_INFO &info = file.info();
    std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames * info.channels));
    sf_count_t framesRead = 0;
    silent = true;
    while (framesRead < info.frames) {
        const sf_count_t wanted = std::min(kChunkFrames, info.frames - framesRead);
        const sf_count_t got = sf_readf_float(file.handle(), buffer.data(), wanted);
        if (got <= 0) {
            return false;
        }
        const auto end = buffer.begin() + static_cast<long>(got * info.channels);
        if (std::any_of(buffer.begin(), end, [](float sample) { return sample != 0.0F; })) {
            silent = false;
            break;
        }
        framesRead += got;
    }
    if (silent || info.frames <= kTailFrames) {
        return true;
    }
    // Sound was found early; read the last frames too, so a file damaged further on is noticed
    // without decoding all of it.
    if (sf_seek(file.handle(), info.frames - kTailFrames, SEEK_SET) < 0) {
        return false;
    }
    return sf_readf_float(file.handle(), buffer.data(), kTailFrames) == kTailFrames &&
           sf_error(file.handle()) == SF_ERR_NO_ERROR;
}

} // namespace

AudioFacts readAudioFacts(const std::string &path) {
    AudioFacts facts;
    const SoundFile file(path);
    if (!file.isOpen() || file.isTruncated()) {
        facts.corrupted = true;
        return facts;
    }
    const SF_INFO &info = file.info();
    facts.channels = info.channels;
    facts.sampleRate = info.samplerate;
    facts.duration = static_cast<double>(info.frames) / info.samplerate;
    facts.bitDepth = bitDepthOf(info.format);
    bool silent = true;
    facts.corrupted = !scanForSound(file, silent);
    facts.isSilence = silent;
    return facts;
}

} // namespace kavrin::localserver
