#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

namespace kavrin::localserver {

// Why a request must not be served, or nothing. The server acts with the user's rights, so only
// local programs may use it: the Host must name this machine's loopback (which defeats DNS
// rebinding), and anything a browser sends on a page's behalf (an Origin, Sec-Fetch-* headers) is
// refused, so no web page can reach it.
std::optional<std::string> refusalOf(const httplib::Request &request);

bool isLoopbackHost(std::string_view hostHeader);

struct PathProblem {
    int status;
    std::string error;
};

// Files the server reads must be named by absolute path and be regular files (a link to one is
// fine); devices, pipes and folders are refused.
std::optional<PathProblem> checkFilePath(const std::string &path);

} // namespace kavrin::localserver
