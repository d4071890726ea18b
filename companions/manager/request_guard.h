#pragma once

#include <optional>
#include <string>

namespace httplib {
struct Request;
}

namespace kavrin::manager {

// Why a request must be refused, or nothing when it may be served. Only the app on this machine
// may talk to the manager: a web page in a browser could otherwise make it install or sign out,
// either directly (the browser adds Origin or Sec-Fetch-* headers) or through a host name that
// resolves to loopback (the Host header then names that host).
std::optional<std::string> refusalReason(const httplib::Request &request);

// Whether a Host header value names this machine's loopback: localhost, 127.0.0.1 or [::1],
// with or without a port.
bool isLoopbackHost(const std::string &host);

} // namespace kavrin::manager
