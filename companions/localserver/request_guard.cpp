#include "request_guard.h"

#include <sys/stat.h>

namespace kavrin::localserver {

std::optional<PathProblem> checkFilePath(const std::string &path) {
    if (path.empty()) {
        return PathProblem{400, "filename is missing"};
    }
    if (path.front() != '/' || path.find('\0') != std::string::npos) {
        return PathProblem{400, "filename must be an absolute path"};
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

} // namespace kavrin::localserver
