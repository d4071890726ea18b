/*
 * Maps the manager's GET calls onto a small shared state and the update installer, replying in
 * JSON. Registration puts the caller check on the server first, then adds the routes. The module
 * and logout routes go through ManagerState, whose mutex lets handlers on different threads use
 * the same string, with empty standing for no module. The update route runs the install within the
 * request and turns its exceptions into error replies.
 */
#include "manager_server.h"

#include "caller_guard.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace kavrin::manager {

namespace http = companions::http;

namespace {

void answer(http::Response &response, int status, const nlohmann::json &body) {
    response.status = status;
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(body.dump(), "application/json");
}

void answerError(http::Response &response, int status, const std::string &message) {
    answer(response, status, nlohmann::json{{"error", message}});
}

bool isKnownModule(const std::string &module) { return module == "import" || module == "export"; }

} // namespace

void ManagerState::setModule(const std::string &module) {
    const std::lock_guard lock(mutex_);
    module_ = module;
}

std::string ManagerState::module() const {
    const std::lock_guard lock(mutex_);
    return module_;
}

void ManagerState::clearUser() {
    const std::lock_guard lock(mutex_);
    module_.clear();
}

void registerManagerRoutes(http::Server &server, ManagerState &state, InstallLocations locations,
                           std::shared_ptr<companions::CallerTrust> trust) {
    companions::refuseStrangers(server, std::move(trust));

    // The handler keeps a reference, so `state` must outlive the server's use of these routes.
    server.Get("/module", [&state](const http::Request &request, http::Response &response) {
        // Presence decides, not content: `/module?module=` counts as a write and gets 400, so this
        // route never stores the empty string that means none.
        if (!request.has_param("module")) {
            const std::string current = state.module();
            answer(response, 200, nlohmann::json{{"module", current.empty() ? nlohmann::json() : nlohmann::json(current)}});
            return;
        }
        const std::string module = request.get_param_value("module");
        if (!isKnownModule(module)) {
            answerError(response, 400, "Unknown module");
            return;
        }
        state.setModule(module);
        answer(response, 200, nlohmann::json{{"module", module}});
    });

    server.Get("/logout", [&state](const http::Request &, http::Response &response) {
        state.clearUser();
        answer(response, 200, nlohmann::json{{"loggedOut", true}});
    });

    // `locations` is copied into the handler because the parameter is gone once registration
    // returns.
    server.Get("/update", [locations](const http::Request &, http::Response &response) {
        try {
            const std::string version = installStagedUpdate(locations);
            std::cerr << "installed " << version << std::endl;
            answer(response, 200, nlohmann::json{{"installed", version}});
        } catch (const InstallError &error) {
            std::cerr << "update failed: " << error.what() << std::endl;
            // The installer picks the status, for example 404 with nothing staged or 409 while
            // another install runs.
            answerError(response, error.status, error.what());
        } catch (const std::exception &error) {
            std::cerr << "update failed: " << error.what() << std::endl;
            answerError(response, 500, std::string("Could not install the update: ") + error.what());
        }
    });
}

} // namespace kavrin::manager
