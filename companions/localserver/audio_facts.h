#pragma once

#include <string>

namespace kavrin::localserver {

struct AudioFacts {
    bool corrupted = false;
    double duration = 0; // seconds
    int channels = 0;
    int sampleRate = 0;
    int bitDepth = 0;
    bool isSilence = false; // every sample exactly zero
};

// Reads the facts of an audio file, streaming: memory stays bounded whatever the file's length.
// A file libsndfile can't open, or whose audio data ends before its header says, is corrupted.
AudioFacts readAudioFacts(const std::string &path);

} // namespace kavrin::localserver
