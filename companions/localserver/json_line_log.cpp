/*
 * Appends lines to a file, keeping what it already held; with an empty path file_ stays null and
 * append does nothing.
 */
#include "json_line_log.h"

#include <stdexcept>

namespace kavrin::localserver {

JsonLineLog::JsonLineLog(const std::string &path) {
    if (!path.empty()) {
        file_ = std::fopen(path.c_str(), "a");
        if (file_ == nullptr) {
            throw std::runtime_error("cannot open " + path + " for writing");
        }
    }
}

JsonLineLog::~JsonLineLog() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void JsonLineLog::append(const std::string &line) {
    if (file_ == nullptr) {
        return;
    }
    // Held through the flush, so entries from concurrent callers don't interleave.
    const std::lock_guard lock(mutex_);
    std::fputs((line + "\n").c_str(), file_);
    std::fflush(file_);
}

} // namespace kavrin::localserver
