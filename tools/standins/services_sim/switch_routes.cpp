// Switches for sign-in tests: the next password sign-in answers a chosen error of the
// authentication API, and a path's answers can be held until the test releases them, so the
// order in which the app hears its answers is the test's to choose.

#include "routes.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace services_sim {

namespace {

struct Switches {
    std::mutex mutex;
    std::condition_variable released;
    std::deque<json> authErrors;     // answers for the next password sign-ins, in order
    std::set<std::string> heldPaths; // requests to these wait until released
    std::map<std::string, int> waiting; // path -> requests waiting now
    std::set<std::string> refusedTables; // inserts into these answer an error
    bool stopping = false;
};

Switches &switches() {
    static Switches instance;
    return instance;
}

bool isPasswordSignIn(const httplib::Request &req) {
    return req.method == "POST" && req.path == "/auth/v1/token" && req.get_param_value("grant_type") == "password";
}

} // namespace

void addSwitchRoutes(httplib::Server &server) {
    Switches &s = switches();
    server.set_pre_routing_handler([&s](const httplib::Request &req, httplib::Response &res) {
        if (req.path.rfind("/_sim/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
        std::unique_lock lock(s.mutex);
        if (s.heldPaths.count(req.path) != 0) {
            ++s.waiting[req.path];
            s.released.wait(lock, [&] { return s.stopping || s.heldPaths.count(req.path) == 0; });
            --s.waiting[req.path];
        }
        if (req.method == "POST" && req.path.rfind("/rest/v1/", 0) == 0 &&
            s.refusedTables.count(req.path.substr(std::string("/rest/v1/").size())) != 0) {
            res.status = 403;
            res.set_content(json{{"code", "42501"}, {"message", "insert refused by the stand-in"}}.dump(),
                            "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (isPasswordSignIn(req) && !s.authErrors.empty()) {
            const json error = s.authErrors.front();
            s.authErrors.pop_front();
            res.status = error.value("code", 400);
            res.set_content(error.dump(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // {"status": 400, "error_code": "email_not_confirmed", "msg": "Email not confirmed"}: the next
    // password sign-in answers with it whatever the credentials.
    server.Post("/_sim/next-auth-error", [&s](const httplib::Request &req, httplib::Response &res) {
        const json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("error_code") || !body.contains("msg")) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(s.mutex);
        s.authErrors.push_back({{"code", body.value("status", 400)},
                                {"error_code", body.at("error_code")},
                                {"msg", body.at("msg")}});
        res.status = 204;
    });
    // ?path=/rest/v1/utils: requests to that path wait from now on until it is released.
    server.Post("/_sim/hold", [&s](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_param("path")) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(s.mutex);
        s.heldPaths.insert(req.get_param_value("path"));
        res.status = 204;
    });
    server.Post("/_sim/release", [&s](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        s.heldPaths.erase(req.get_param_value("path"));
        s.released.notify_all();
        res.status = 204;
    });
    // ?table=naming: inserts into that table answer 403 from now on (the rows are not kept).
    server.Post("/_sim/refuse-inserts", [&s](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_param("table")) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(s.mutex);
        s.refusedTables.insert(req.get_param_value("table"));
        res.status = 204;
    });
    // How many requests wait at the path now: a test releases only once its request is there.
    server.Get("/_sim/held", [&s](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        const auto found = s.waiting.find(req.get_param_value("path"));
        res.set_content(json{{"waiting", found == s.waiting.end() ? 0 : found->second}}.dump(), "application/json");
    });
}

void releaseAllHeld() {
    Switches &s = switches();
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    s.heldPaths.clear();
    s.released.notify_all();
}

} // namespace services_sim
