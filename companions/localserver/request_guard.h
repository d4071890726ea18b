#pragma once

#include <optional>
#include <string>

namespace kavrin::localserver {

struct PathProblem {
    int status;
    std::string error;
};

// Files the server reads must be named by absolute path and be regular files (a link to one is
// fine); devices, pipes and folders are refused.
std::optional<PathProblem> checkFilePath(const std::string &path);

} // namespace kavrin::localserver
