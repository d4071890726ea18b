#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace kavrin::localserver {

// A file that receives one JSON line per entry, flushed at once, so a reader sees an entry as soon
// as its request has been answered. Without a path it records nothing.
class JsonLineLog {
public:
    explicit JsonLineLog(const std::string &path);
    ~JsonLineLog();
    JsonLineLog(const JsonLineLog &) = delete;
    JsonLineLog &operator=(const JsonLineLog &) = delete;

    bool enabled() const { return file_ != nullptr; }
    void append(const std::string &line);

private:
    std::mutex mutex_;
    std::FILE *file_ = nullptr;
};

} // namespace kavrin::localserver
