#include "request_guard.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace kavrin::localserver {

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isDecimalByte(std::string_view part) {
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) {
        return false;
    }
    return std::stoi(std::string(part)) <= 255;
}

bool isLoopbackIPv4(std::string_view host) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!isDecimalByte(part) || (parts == 0 && part != "127")) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 4;
}

} // namespace

bool isLoopbackHost(std::string_view hostHeader) {
    std::string host = lowered(hostHeader);
    std::string_view name = host;
    if (name.starts_with('[')) {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view rest = name.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return false;
        }
        return name.substr(1, close - 1) == "::1";
    }
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = name.substr(colon + 1);
        if (port.empty() || !std::all_of(port.begin(), port.end(), ::isdigit)) {
            return false;
        }
        name = name.substr(0, colon);
    }
    return name == "localhost" || isLoopbackIPv4(name);
}

std::optional<std::string> refusalOf(const httplib::Request &request) {
    if (!request.has_header("Host") || !isLoopbackHost(request.get_header_value("Host"))) {
        return "only requests to localhost are served";
    }
    for (const auto &[name, value] : request.headers) {
        const std::string header = lowered(name);
        if (header == "origin" || header.starts_with("sec-fetch-")) {
            return "requests from web pages are refused";
        }
    }
    return std::nullopt;
}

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
