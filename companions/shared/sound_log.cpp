#include "sound_log.h"

namespace kavrin::companions {

bool logShowsShortData(std::string_view log) {
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
        // AIFF's chunks are logged indented under "FORM", WAV's are not.
        const std::size_t start = line.find_first_not_of(" \t");
        line = start == std::string_view::npos ? std::string_view() : line.substr(start);
        // The sample data chunk of WAV ("data") or AIFF ("SSND").
        const bool dataChunk = line.starts_with("data : ") || line.starts_with("SSND : ");
        if (dataChunk && line.find("(should be ") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace kavrin::companions
