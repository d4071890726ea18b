#include "caller_guard.h"

#include "loopback_guard.h"

#include <sodium.h>

namespace kavrin::companions {

namespace {

constexpr const char *kSecretHeader = "X-Kavrin-Secret";

bool sameSecret(std::string_view given, std::string_view secret) {
    // Only the length may show in the time taken, and every secret has the same one.
    return !secret.empty() && given.size() == secret.size() &&
           ::sodium_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

} // namespace

std::optional<CallerRefusal> callerRefusal(const http::Request &request, std::string_view secret) {
    if (auto reason = loopbackRefusal(request)) {
        return CallerRefusal{403, std::move(*reason)};
    }
    if (request.get_header_value_count(kSecretHeader) != 1) {
        return CallerRefusal{401, "this program serves only the app of the user who runs it: the request carries "
                                  "no X-Kavrin-Secret"};
    }
    if (!sameSecret(request.get_header_value(kSecretHeader), secret)) {
        return CallerRefusal{401, "this program serves only the app of the user who runs it: the request's "
                                  "X-Kavrin-Secret is not that user's"};
    }
    return std::nullopt;
}

void refuseStrangers(http::Server &server, std::string secret) {
    server.set_pre_routing_handler([secret = std::move(secret)](const http::Request &request, http::Response &response) {
        const auto refusal = callerRefusal(request, secret);
        if (!refusal) {
            return http::Server::HandlerResponse::Unhandled;
        }
        response.status = refusal->status;
        if (refusal->status == 401) {
            response.set_header("WWW-Authenticate", "Kavrin-Secret header=\"X-Kavrin-Secret\"");
        }
        // The messages are ours and hold nothing a JSON text would have to escape.
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_content("{\"error\":\"" + refusal->message + "\"}", "application/json");
        return http::Server::HandlerResponse::Handled;
    });
}

} // namespace kavrin::companions
