#include "loopback_guard.h"

#include <algorithm>
#include <cctype>

namespace kavrin::companions {

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A port as a URL carries it: one to five digits, no more than 65535.
bool isPort(std::string_view text) {
    return allDigits(text) && text.size() <= 5 && std::stoi(std::string(text)) <= 65535;
}

bool isDecimalByte(std::string_view part) {
    return allDigits(part) && part.size() <= 3 && std::stoi(std::string(part)) <= 255;
}

// The whole 127/8 block is this machine's loopback.
bool isLoopbackIPv4(std::string_view host) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part =
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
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
    // The value is judged exactly as sent: nothing decodes an escape or stops at a NUL here, and
    // either of them in a Host is reason enough to refuse it.
    if (std::any_of(hostHeader.begin(), hostHeader.end(),
                    [](unsigned char c) { return c == '%' || c < 0x20 || c >= 0x7F; })) {
        return false;
    }
    const std::string host = lowered(hostHeader);
    std::string_view name = host;
    if (name.starts_with('[')) {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view rest = name.substr(close + 1);
        if (!rest.empty() && !(rest.starts_with(':') && isPort(rest.substr(1)))) {
            return false;
        }
        return name.substr(1, close - 1) == "::1";
    }
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        if (!isPort(name.substr(colon + 1))) {
            return false;
        }
        name = name.substr(0, colon);
    }
    return name == "localhost" || isLoopbackIPv4(name);
}

namespace {

// Whether a Referer names a page on this machine's loopback: "<scheme>://<loopback host>[/...]".
bool isLoopbackReferer(std::string_view referer) {
    const std::size_t scheme = referer.find("://");
    if (scheme == std::string_view::npos || scheme == 0) {
        return false;
    }
    std::string_view authority = referer.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // A user part ("user@host") could hide the host a browser really went to.
    return authority.find('@') == std::string_view::npos && isLoopbackHost(authority);
}

} // namespace

std::optional<std::string> loopbackRefusal(const http::Request &request) {
    for (const auto &[name, value] : request.headers) {
        const std::string header = lowered(name);
        if (header == "origin" || header.starts_with("sec-fetch-")) {
            return "requests from web pages are refused";
        }
        if (header == "referer" && !isLoopbackReferer(value)) {
            return "requests from web pages are refused";
        }
    }
    // Two Host headers could name two places; which one a proxy in between reads is anyone's guess.
    if (request.headers.count("Host") != 1 || !isLoopbackHost(request.get_header_value("Host"))) {
        return "only requests to localhost are served";
    }
    return std::nullopt;
}

} // namespace kavrin::companions
