#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
}

namespace kavrin::companions {

// Why a request to a companion must be refused, or nothing when it may be served. The companions
// act with the user's rights, so only programs on this machine may use them: the one Host header
// must name the loopback (which defeats DNS rebinding), and anything a browser sends on a page's
// behalf (an Origin, Sec-Fetch-* headers) is refused, so no web page can reach them.
std::optional<std::string> loopbackRefusal(const httplib::Request &request);

// Whether a Host header value names this machine's loopback: localhost, any 127.x.y.z or [::1],
// with or without a port.
bool isLoopbackHost(std::string_view hostHeader);

} // namespace kavrin::companions
