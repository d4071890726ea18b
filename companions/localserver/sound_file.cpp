#include "sound_file.h"

#include <array>
#include <sstream>

namespace kavrin::localserver {

bool SoundFile::isTruncated() const {
    if (handle_ == nullptr) {
        return false;
    }
    std::array<char, 8192> log{};
    sf_command(handle_, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    std::istringstream lines(std::string(log.data()));
    for (std::string line; std::getline(lines, line);) {
        // AIFF's chunks are logged indented under "FORM", WAV's are not.
        line.erase(0, line.find_first_not_of(" \t"));
        // The sample data chunk of WAV ("data") or AIFF ("SSND") claims more bytes than follow it.
        const bool dataChunk = line.rfind("data : ", 0) == 0 || line.rfind("SSND : ", 0) == 0;
        if (dataChunk && line.find("(should be ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

void SoundFile::checkChannels() const {
    if (info_.channels > kMaxChannels) {
        throw AudioRefused{422, "the audio file has " + std::to_string(info_.channels) + " channels; at most " +
                                    std::to_string(kMaxChannels) + " are read"};
    }
}

} // namespace kavrin::localserver
