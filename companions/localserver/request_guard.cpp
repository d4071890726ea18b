/*
 * Checks that a path names a regular file, either by name alone or by opening it, and reports a
 * refusal as an HTTP status with a text. checkFilePath returns the problem, while OpenFile throws
 * it. OpenFile's size and times are those found at opening; later changes to the file don't show
 * in them.
 */
#include "request_guard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kavrin::localserver {

namespace {

std::optional<PathProblem> checkFileName(const std::string &path) {
    if (path.empty()) {
        return PathProblem{400, "filename is missing"};
    }
    // c_str() ends at the first NUL, so a path holding one would name a different, shorter file to
    // the system.
    if (path.front() != '/' || path.find('\0') != std::string::npos) {
        return PathProblem{400, "filename must be an absolute path"};
    }
    return std::nullopt;
}

} // namespace

std::optional<PathProblem> checkFilePath(const std::string &path) {
    if (auto problem = checkFileName(path)) {
        return problem;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return PathProblem{404, "no such file"};
    }
    if (!S_ISREG(status.st_mode)) {
        return PathProblem{400, "filename must name a regular file"};
    }
    return std::nullopt;
}

OpenFile::OpenFile(const std::string &path) {
    if (auto problem = checkFileName(path)) {
        throw *problem;
    }
    // Without O_NONBLOCK opening a FIFO waits for a writer; a regular file doesn't care.
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) {
        // Kept at once, because later calls may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            throw PathProblem{404, "no such file"};
        }
        throw PathProblem{403, std::string("cannot open the file: ") + std::strerror(error)};
    }
    // Folders and FIFOs can be opened for reading, so they are turned away here. A constructor
    // that throws runs no destructor, hence the close by hand.
    if (::fstat(descriptor_, &status_) != 0 || !S_ISREG(status_.st_mode)) {
        ::close(descriptor_);
        throw PathProblem{400, "filename must name a regular file"};
    }
    ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
}

OpenFile::~OpenFile() { ::close(descriptor_); }

std::int64_t OpenFile::modified() const {
    return static_cast<std::int64_t>(status_.st_mtim.tv_sec) * 1'000'000'000 + status_.st_mtim.tv_nsec;
}

OpenFile::Identity OpenFile::identity() const {
    const std::int64_t changed =
        static_cast<std::int64_t>(status_.st_ctim.tv_sec) * 1'000'000'000 + status_.st_ctim.tv_nsec;
    return {static_cast<std::uint64_t>(status_.st_dev), static_cast<std::uint64_t>(status_.st_ino), size(), modified(),
            changed};
}

} // namespace kavrin::localserver
