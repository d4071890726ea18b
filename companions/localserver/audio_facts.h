#pragma once

#include "sound_file.h"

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

// The facts of an audio file, from a whole decode (see readAudio).
AudioFacts readAudioFacts(const OpenFile &file, const StopTest &stop = neverStop);
AudioFacts readAudioFacts(const std::string &path, const StopTest &stop = neverStop);

} // namespace kavrin::localserver
