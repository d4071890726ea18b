// The analytics service's public capture endpoints: single events (/capture/, /i/v0/e/, /e/) and
// batches (/batch/). Each event is recorded with the project key it came with.

#include "routes.h"

#include <httplib.h>

namespace services_sim {

namespace {

// Takes analytics events over HTTP and appends them to the event list in the shared state. Four
// POST paths lead to one handler, which checks the body and the project key before it takes the
// state's lock. It then stores either the body itself or each entry of its batch.
void record(State &state, const json &event, const std::string &apiKey) {
    json entry = event;
    entry["api_key"] = apiKey;
    state.events.push_back(std::move(entry));
}

void capture(State &state, const httplib::Request &req, httplib::Response &res) {
    const json body = parseOutsideJson(req.body);
    if (!body.is_object()) {
        res.status = 400;
        res.set_content(R"({"type":"validation_error","code":"invalid_payload","detail":"Malformed request data"})",
                        "application/json");
        return;
    }
    const std::string apiKey = body.value("api_key", std::string());
    if (apiKey.empty()) {
        res.status = 401;
        res.set_content(R"({"type":"authentication_error","code":"invalid_api_key","detail":"Project API key invalid. You can find your project API key in your project settings."})",
                        "application/json");
        return;
    }
    // Held until the handler returns, so another capture request cannot slip its events in between
    // those of one batch.
    std::lock_guard lock(state.mutex);
    if (body.contains("batch")) {
        // The key stands once beside the batch: three entries sent under key K become three events
        // that each hold K.
        for (const json &event : body.at("batch")) record(state, event, apiKey);
    } else {
        record(state, body, apiKey);
    }
    res.set_content(R"({"status":1})", "application/json");
}

} // namespace

void addAnalyticsRoutes(httplib::Server &server, State &state) {
    for (const char *path : {"/capture/", "/i/v0/e/", "/e/", "/batch/"}) {
        server.Post(path, [&state](const httplib::Request &req, httplib::Response &res) {
            capture(state, req, res);
        });
    }
}

} // namespace services_sim
