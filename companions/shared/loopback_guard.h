#pragma once

#include "http_server.h"

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::companions {

// Why a request to a companion must be refused, or nothing when it may be served. The companions
// act with the user's rights, so only programs on this machine may use them: the one Host header
// must name the loopback (which defeats DNS rebinding), and anything a browser sends on a page's
// behalf (an Origin, Sec-Fetch-* headers, a Referer naming a page off the loopback) is refused, so no
// web page can reach them.
std::optional<std::string> loopbackRefusal(const http::Request &request);

// Whether a Host header value names this machine's loopback: localhost, any 127.x.y.z or [::1],
// with or without a port. The value is the raw header: one holding "%", a control byte or a port
// that is no port is refused.
bool isLoopbackHost(std::string_view hostHeader);

} // namespace kavrin::companions
