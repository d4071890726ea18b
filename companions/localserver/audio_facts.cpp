/*
 * Hands out just the facts of a full audio reading, opening the file first when given a path.
 */
#include "audio_facts.h"

#include "audio_reading.h"

namespace kavrin::localserver {

AudioFacts readAudioFacts(const OpenFile &file, const StopTest &stop) { return readAudio(file, stop).facts; }

AudioFacts readAudioFacts(const std::string &path, const StopTest &stop) {
    const OpenFile file(path);
    return readAudioFacts(file, stop);
}

} // namespace kavrin::localserver
