#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace kavrin::localserver {

struct PathProblem {
    int status;
    std::string error;
};

// Files the server reads must be named by absolute path and be regular files (a link to one is
// fine); devices, pipes and folders are refused.
std::optional<PathProblem> checkFilePath(const std::string &path);

// A file opened for reading and checked on its open handle, not by its name: the name may point at
// something else by the time it is opened, and a FIFO put in its place would hold a plain open
// until some writer came.
class OpenFile {
public:
    // Throws PathProblem: 404 when there is no such file, 400 when it isn't a regular file.
    explicit OpenFile(const std::string &path);
    ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int descriptor() const { return descriptor_; }
    std::int64_t size() const { return static_cast<std::int64_t>(status_.st_size); }
    // Nanoseconds since the epoch.
    std::int64_t modified() const;
    // Which file it is, however its path was spelled: its device and inode, size, modification and
    // change times, so that a file rewritten in place is another, even when its modification time
    // was put back (the change time can't be).
    using Identity = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;
    Identity identity() const;

private:
    int descriptor_ = -1;
    struct stat status_ {};
};

} // namespace kavrin::localserver
