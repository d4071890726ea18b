/*
 * Decides from a request's headers alone whether to refuse it: browser markers are looked for
 * first, then the Host value is stripped of its port and compared with the loopback names.
 */
#include "request_guard.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace kavrin::manager {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool allDigits(const std::string &text) {
    // all_of is true for an empty range, so without the first test `localhost:` would pass as
    // having a port.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

bool isLoopbackHost(const std::string &host) {
    std::string name = lowered(host);
    // An IPv6 address has colons of its own, so the port is looked for only after the bracket:
    // `[::1]:8080` leaves `:8080`.
    if (name.starts_with('[')) {
        const auto close = name.find(']');
        if (close == std::string::npos) {
            return false;
        }
        const std::string rest = name.substr(close + 1);
        if (!rest.empty() && !(rest[0] == ':' && allDigits(rest.substr(1)))) {
            return false;
        }
        return name.substr(0, close + 1) == "[::1]";
    }
    const auto colon = name.find(':');
    if (colon != std::string::npos) {
        if (!allDigits(name.substr(colon + 1))) {
            return false;
        }
        name.resize(colon);
    }
    return name == "localhost" || name == "127.0.0.1";
}

std::optional<std::string> refusalReason(const httplib::Request &request) {
    for (const auto &[name, value] : request.headers) {
        const std::string key = lowered(name);
        if (key == "origin" || key.starts_with("sec-fetch-")) {
            return "Requests from a browser are refused";
        }
    }
    // A missing Host is refused, and so is a repeated one, since get_header_value reads just one
    // of them.
    const auto hosts = request.headers.count("Host");
    if (hosts != 1 || !isLoopbackHost(request.get_header_value("Host"))) {
        return "Only requests to localhost are served";
    }
    return std::nullopt;
}

} // namespace kavrin::manager
