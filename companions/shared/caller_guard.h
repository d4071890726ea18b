#pragma once

#include "http_server.h"

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::companions {

// Why a companion refuses a request before routing it, and the status that says so.
struct CallerRefusal {
    int status;
    std::string message;
};

// The companions act with their user's rights, so they serve only that user's app: a request must
// come from a program on this machine (loopbackRefusal: 403) and carry the user's secret in
// X-Kavrin-Secret (401 without it or with another). The secret is compared in constant time.
std::optional<CallerRefusal> callerRefusal(const http::Request &request, std::string_view secret);

// Refuses every request callerRefusal finds wanting with a JSON {"error": message} answer before
// any route sees it.
void refuseStrangers(http::Server &server, std::string secret);

} // namespace kavrin::companions
