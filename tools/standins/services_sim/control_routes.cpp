/*
 * Registers the HTTP routes by which a test changes or reads the shared State while the server
 * runs. Each handler holds state.mutex for its whole body, since httplib answers requests on
 * several threads. The POST routes alter how issued tokens are treated and answer 204; the GET
 * routes return recorded data as JSON.
 */
#include "routes.h"

#include <httplib.h>

namespace services_sim {

namespace {

// Sets no status, so httplib answers 200; the three-argument overload in routes.h takes one.
void sendJson(httplib::Response &res, const json &body) { res.set_content(body.dump(), "application/json"); }

} // namespace

void addControlRoutes(httplib::Server &server, State &state) {
    // Every access token issued so far now answers as expired; refresh tokens still work.
    server.Post("/_sim/expire-access-tokens", [&state](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(state.mutex);
        for (const auto &[token, user] : state.accessTokens) state.expiredAccessTokens.insert(token);
        res.status = 204;
    });
    // Every live refresh token is revoked, as when the service's session lifetime ends.
    server.Post("/_sim/expire-refresh-tokens", [&state](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(state.mutex);
        state.refreshTokens.clear();
        res.status = 204;
    });
    server.Get(R"(/_sim/tables/([A-Za-z0-9_]+))", [&state](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(state.mutex);
        const auto found = state.tables.find(req.matches[1]);
        if (found == state.tables.end()) {
            res.status = 404;
            return;
        }
        sendJson(res, found->second);
    });
    server.Get("/_sim/events", [&state](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(state.mutex);
        sendJson(res, state.events);
    });
    // The post-routing handler in main.cpp skips paths under /_sim/, so reading this list adds
    // nothing to it.
    server.Get("/_sim/requests", [&state](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(state.mutex);
        sendJson(res, state.requests);
    });
}

} // namespace services_sim
