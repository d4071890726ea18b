/*
 * Decodes a sound file once, block by block, and derives both its peaks and its facts from that
 * single pass. Each block goes straight into the peak collector, whose summary then supplies the
 * duration, silence and non-finite facts, while the header supplies the rest. A file that cannot
 * be opened, is truncated or fails while being read comes back marked corrupted, with an error
 * text for the peaks.
 */
#include "audio_reading.h"

#include "sound_file.h"

#include <algorithm>

namespace kavrin::localserver {

namespace {

// 0 for a lossy file (MP3, Vorbis, Opus): it has no bit depth, whatever its decoder hands out.
int bitDepthOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return 0;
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
        return 16;
    }
}

} // namespace

AudioReading readAudio(const OpenFile &opened, const StopTest &stop) {
    AudioReading reading;
    AudioFacts &facts = reading.facts;
    const SoundFile file(opened);
    if (!file.isOpen() || file.isTruncated()) {
        facts.corrupted = true;
        reading.peakError = "cannot read the audio file";
        return reading;
    }
    file.checkChannels();
    const SF_INFO &info = file.info();
    const bool known = file.knowsLength();
    PeakBlocks blocks(info.channels, known ? std::optional(info.frames) : std::nullopt);
    const auto read = file.readBlocks(stop, [&blocks](const float *samples, sf_count_t frames) {
        blocks.add(samples, frames);
        return true;
    });
    if (!read) {
        // Facts are filled in only after a complete read, so here everything but the corrupted
        // flag keeps its default.
        facts = AudioFacts{.corrupted = true};
        reading.peakError = "the audio data ends early";
        return reading;
    }
    PeakSummary peaks = std::move(blocks).finish();
    facts.channels = info.channels;
    facts.sampleRate = info.samplerate;
    // Uses the summary's frame count, since the header's length may not be known.
    facts.duration = static_cast<double>(peaks.frames) / info.samplerate;
    facts.bitDepth = bitDepthOf(info.format);
    // A block's peak is zero exactly when each of its samples is zero or not a number.
    facts.isSilence = std::all_of(peaks.blockPeaks.begin(), peaks.blockPeaks.end(), [](float peak) { return peak == 0.0F; });
    facts.nonFiniteSamples = peaks.nonFiniteSamples;
    // Moved last, because the facts above still read from the summary.
    reading.peaks = std::move(peaks);
    return reading;
}

} // namespace kavrin::localserver
