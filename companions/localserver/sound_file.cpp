#include "sound_file.h"

#include <array>
#include <sstream>
#include <vector>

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

std::optional<sf_count_t> SoundFile::readBlocks(const StopTest &stop,
                                                const std::function<bool(const float *, sf_count_t)> &each) const {
    const bool known = knowsLength();
    const sf_count_t perRead = framesPerRead();
    std::vector<float> buffer(static_cast<std::size_t>(perRead) * static_cast<std::size_t>(info_.channels));
    sf_count_t framesRead = 0;
    while (!known || framesRead < info_.frames) {
        if (stop()) {
            throw DecodeStopped{};
        }
        const sf_count_t wanted = known ? std::min(perRead, info_.frames - framesRead) : perRead;
        const sf_count_t got = sf_readf_float(handle_, buffer.data(), wanted);
        if (got <= 0) {
            if (known) {
                return std::nullopt;
            }
            break;
        }
        framesRead += got;
        if (!each(buffer.data(), got)) {
            break;
        }
    }
    return framesRead;
}

} // namespace kavrin::localserver
