// Samply's API as the app reaches it: the project list and creation under /api/v0/projects, the
// upload ticket, and the one-time signed upload address it names, served by this same program.
// Tokens and projects come from the seed; what a test reads back (/_sim/samply/…) never holds a
// token or a signature.

#include "routes.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <random>

namespace services_sim {

namespace {

// What an upload has to present to be accepted. The ticket route fills it and hands the same
// values to the client; the PUT route compares the request against it and then removes it.
struct Ticket {
    std::string signature;
    std::string project;
    std::string name;
    json metadata;
    std::string contentType;
};

// An answer forced by a test. omitUrl outranks status: with it set, answerSwitched declines and
// the ticket route builds its normal answer without "url".
struct Switch {
    int status = 0; // 0: answer as the service would
    std::string body;
    bool omitUrl = false;
};

// State shared by the routes, the seed loader and releaseSamplyStalls. Server threads reach it at
// the same time, so the other fields are read and written only with mutex held; released waits on
// that same mutex.
struct Samply {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, std::string> tokens; // token -> account
    std::map<std::string, json> projects;      // account -> array of projects
    std::map<std::string, Ticket> tickets;     // upload id -> ticket, until used
    std::map<std::string, Switch> switches;    // "list", "create", "ticket", "upload"
    bool stall = false;
    // Set once by releaseSamplyStalls and never cleared, so an upload that arrives during shutdown
    // does not start waiting.
    bool stopping = false;
    int stalled = 0;
    json files = json::array();                // {"project", "name", "size", "contentType", "metadata"}
    // A second upload of the same name to the same project replaces the bytes here, while files
    // gains another entry.
    std::map<std::string, std::string> bytes;  // project + "/" + name -> the stored bytes
    json requests = json::array();
    int nextProject = 1;
    int nextUpload = 1;
};

// The instance is built on the first call and lives until the process exits, so the references
// held by the route handlers stay valid.
Samply &samply() {
    static Samply instance;
    return instance;
}

// One engine per thread, so this function needs no lock of its own. Both ends of the range 0 to 15
// are included, matching the sixteen digits; randomHex(32) gives a 32-character signature.
std::string randomHex(std::size_t length) {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 15);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += "0123456789abcdef"[pick(engine)];
    return text;
}

// Who the Authorization header names, in words fit for a record: never the token itself.
std::string authLabel(const Samply &s, const httplib::Request &req, std::string *account) {
    // *account is written only when the token is known. Callers pass in an empty string and take
    // one that is still empty as unauthorized.
    if (!req.has_header("Authorization")) return "none";
    const std::string value = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // Header parsing can strip the trailing space, so an empty token may arrive in either form.
    if (value == "Bearer" || value == prefix) return "Bearer (empty)";
    if (value.rfind(prefix, 0) != 0) return "other";
    // The prefix is 7 characters with its space, so "Bearer abc" looks up "abc".
    const auto found = s.tokens.find(value.substr(prefix.size()));
    if (found == s.tokens.end()) return "Bearer (unknown)";
    *account = found->second;
    return "Bearer " + found->second;
}

// The switch of `route` when one is thrown: answers with it and says so.
bool answerSwitched(const Samply &s, const std::string &route, httplib::Response &res) {
    const auto found = s.switches.find(route);
    // An omitUrl switch is passed over here because the ticket must still be made; the ticket
    // route looks the switch up again itself.
    if (found == s.switches.end() || found->second.status == 0 || found->second.omitUrl) return false;
    res.status = found->second.status;
    res.set_content(found->second.body, "application/json");
    return true;
}

// The caller must hold s.mutex and call this after the answer is set, so that the entry carries
// the final status. It takes the label from authLabel, not the header, which keeps tokens out of
// the record.
void record(Samply &s, const httplib::Request &req, const std::string &route, const std::string &auth,
            const std::string &path, int status) {
    json entry = {{"method", req.method},         {"route", route},
                  {"path", path},                 {"auth", auth},
                  {"accept", req.get_header_value("Accept")},
                  {"contentType", req.get_header_value("Content-Type")},
                  {"status", status}};
    if (req.method == "POST") entry["body"] = parseOutsideJson(req.body);
    s.requests.push_back(std::move(entry));
}

} // namespace

// Must run before the server starts answering if clients are to find their accounts. A value of
// the wrong type throws, which main reports before exiting with 2; a missing part counts as empty,
// leaving no known tokens, so unswitched API calls get 401.
void loadSamplySeed(const json &seed) {
    Samply &s = samply();
    std::lock_guard lock(s.mutex);
    const json part = seed.value("samply", json::object());
    // Kept in named locals because items() only refers to its object; looping over a temporary
    // would leave it dangling.
    const json tokens = part.value("tokens", json::object());
    const json projectLists = part.value("projects", json::object());
    for (const auto &[token, account] : tokens.items()) {
        s.tokens[token] = account.get<std::string>();
    }
    for (const auto &[account, projects] : projectLists.items()) {
        if (!projects.is_array()) throw std::runtime_error("seed Samply projects of " + account + " are not a list");
        s.projects[account] = projects;
    }
}

// rfind with position 0 tests only the start: "/samply-upload/7" matches, "/x/samply-upload/7"
// does not.
bool isSamplyUploadPath(const std::string &path) { return path.rfind("/samply-upload/", 0) == 0; }

void addSamplyRoutes(httplib::Server &server) {
    Samply &s = samply();

    server.Get("/api/v0/projects", [&s](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        std::string account;
        const std::string auth = authLabel(s, req, &account);
        // The switch comes before the token check, so a test can force an answer whatever token is
        // sent. The label is worked out first and is recorded either way.
        if (!answerSwitched(s, "list", res)) {
            if (account.empty()) {
                sendJson(res, 401, {{"error", "unauthorized"}});
            } else {
                // The count test keeps operator[] from adding an entry for an account that has no
                // list; such an account gets [].
                sendJson(res, 200, s.projects.count(account) ? s.projects[account] : json::array());
            }
        }
        record(s, req, "list", auth, req.path, res.status);
    });

    server.Post("/api/v0/projects", [&s](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        std::string account;
        const std::string auth = authLabel(s, req, &account);
        const json body = parseOutsideJson(req.body);
        if (!answerSwitched(s, "create", res)) {
            // The token is judged before the body, so a malformed body with an unknown token gets
            // 401, not 400.
            if (account.empty()) {
                sendJson(res, 401, {{"error", "unauthorized"}});
            } else if (!body.is_object() || !body.contains("name") || !body.at("name").is_string()) {
                sendJson(res, 400, {{"error", "a project needs a name"}});
            } else {
                // The counter moves only when a project is made: the first is "sim-project-1", and
                // a refused request uses up no number.
                const json project = {{"id", "sim-project-" + std::to_string(s.nextProject++)},
                                      {"name", body.at("name")},
                                      {"artwork", ""},
                                      {"creator", {{"displayName", account}}}};
                // An account can have a token but no project list in the seed; its first project
                // starts one.
                if (!s.projects.count(account)) s.projects[account] = json::array();
                s.projects[account].push_back(project);
                sendJson(res, 201, project);
            }
        }
        record(s, req, "create", auth, req.path, res.status);
    });

    // The id is one segment as sent; the server hands it over decoded, "/" and all.
    server.Post(R"(/api/v0/projects/(.+)/files)", [&s](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        std::string account;
        const std::string auth = authLabel(s, req, &account);
        // The greedy group runs up to the final "/files", so "/api/v0/projects/a/b/files" gives
        // "a/b".
        const std::string project = req.matches[1];
        const json body = parseOutsideJson(req.body);
        const auto owns = [&] {
            if (!s.projects.count(account)) return false;
            for (const json &p : s.projects[account]) {
                if (p.value("id", "") == project) return true;
            }
            return false;
        };
        if (!answerSwitched(s, "ticket", res)) {
            if (account.empty()) {
                sendJson(res, 401, {{"error", "unauthorized"}});
            } else if (!owns()) {
                // A project of another account gets the same 404 as one that does not exist, since
                // owns() searches only the caller's list.
                sendJson(res, 404, {{"error", "no such project"}});
            } else if (!body.is_object() || !body.contains("name") || !body.at("name").is_string() ||
                       !body.contains("mimeType") || !body.at("mimeType").is_string() || !body.contains("size") ||
                       !body.at("size").is_number_integer()) {
                sendJson(res, 400, {{"error", "name, mimeType and size are needed"}});
            } else {
                const std::string name = body.at("name").get<std::string>();
                const std::string id = std::to_string(s.nextUpload++);
                // For account "ann", project "p1" and name "mix.wav", destination is
                // "projects/p1/mix.wav" and boxpath is "/ann/mix.wav". The PUT must send these
                // back exactly as headers.
                Ticket ticket{randomHex(32), project, name,
                              json{{"destination", "projects/" + project + "/" + name},
                                   {"projectid", project},
                                   {"boxpath", "/" + account + "/" + name}},
                              body.at("mimeType").get<std::string>()};
                // The address is built from the Host header the client used, so it leads back to
                // this server even when main picked a free port.
                json answer = {{"url", "http://" + req.get_header_value("Host") + "/samply-upload/" + id +
                                           "?signature=" + ticket.signature},
                               {"metadata", ticket.metadata},
                               {"contentType", ticket.contentType}};
                const auto thrown = s.switches.find("ticket");
                if (thrown != s.switches.end() && thrown->second.omitUrl) answer.erase("url");
                // Moved only after the answer has copied its fields. The ticket is stored even
                // when "url" was left out.
                s.tickets[id] = std::move(ticket);
                sendJson(res, 200, answer);
            }
        }
        record(s, req, "ticket", auth, req.path, res.status);
    });

    // The signed address: used once, with its signature and the ticket's headers; the body is read
    // as it comes, so a large file never sits twice in memory here.
    server.Put(R"(/samply-upload/([0-9]+))", [&s](const httplib::Request &req, httplib::Response &res,
                                                   const httplib::ContentReader &reader) {
        // The body is received before the lock is taken, so a slow upload does not hold up the
        // other routes.
        std::string body;
        reader([&body](const char *data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        std::unique_lock lock(s.mutex);
        if (s.stall) {
            ++s.stalled;
            // Waiting gives up the mutex, so the stall route can still run and end the stall. The
            // condition is checked again on each wakeup, as a wakeup alone does not mean the stall
            // is over.
            s.released.wait(lock, [&s] { return s.stopping || !s.stall; });
            --s.stalled;
        }
        const std::string id = req.matches[1];
        const std::string auth = req.has_header("Authorization") ? "present" : "none";
        // Looked up after the wait, because another request may have used the ticket meanwhile.
        const auto found = s.tickets.find(id);
        const auto headerIs = [&req](const char *name, const json &want) {
            return want.is_string() && req.has_header(name) && req.get_header_value(name) == want.get<std::string>();
        };
        // The missing-ticket test must come first, as found cannot be dereferenced otherwise. A
        // wrong signature leaves the ticket usable, and a spent ticket gets the same 403 as an
        // unknown one.
        if (found == s.tickets.end() || req.get_param_value("signature") != found->second.signature) {
            sendJson(res, 403, {{"error", "signature does not match"}});
        } else if (!headerIs("x-goog-meta-destination", found->second.metadata.at("destination")) ||
                   !headerIs("x-goog-meta-projectid", found->second.metadata.at("projectid")) ||
                   !headerIs("x-goog-meta-boxpath", found->second.metadata.at("boxpath")) ||
                   req.get_header_value("Content-Type") != found->second.contentType) {
            // Wrong headers use the ticket up: a retry with the right ones gets 403 and needs a
            // new ticket.
            s.tickets.erase(found);
            sendJson(res, 400, {{"error", "metadata headers do not match the ticket"}});
        } else {
            // Copied because the erase destroys the stored one. Erasing before the switch is
            // consulted means a forced answer spends the ticket too, with nothing stored.
            const Ticket ticket = found->second;
            s.tickets.erase(found);
            if (!answerSwitched(s, "upload", res)) {
                // The size is that of the bytes received, not the one announced in the ticket
                // request. It is read here, before body is moved away below.
                s.files.push_back({{"project", ticket.project},
                                   {"name", ticket.name},
                                   {"size", body.size()},
                                   {"contentType", ticket.contentType},
                                   {"metadata", ticket.metadata}});
                s.bytes[ticket.project + "/" + ticket.name] = std::move(body);
                res.status = 200;
            }
        }
        // Built here instead of through record(), which would add an Accept field. Only the path
        // goes in, without its query, so the signature stays out.
        json entry = {{"method", req.method}, {"route", "upload"}, {"path", req.path}, {"auth", auth},
                      {"contentType", req.get_header_value("Content-Type")}, {"status", res.status}};
        s.requests.push_back(std::move(entry));
    });

    // {"route": "list"|"create"|"ticket"|"upload", "status": N, "body": "..."}: that route answers
    // so from now on (status 0 puts it back); {"route": "ticket", "omitUrl": true} leaves "url" out.
    server.Post("/_sim/samply/switch", [&s](const httplib::Request &req, httplib::Response &res) {
        const json body = parseOutsideJson(req.body);
        if (!body.is_object() || !body.contains("route") || !body.at("route").is_string()) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(s.mutex);
        // Replaces the route's whole switch, so fields left out fall back to their defaults:
        // {"route": "list"} alone restores the normal list. A name no route looks up is stored
        // without effect.
        s.switches[body.at("route").get<std::string>()] =
            Switch{body.value("status", 0), body.value("body", std::string()), body.value("omitUrl", false)};
        res.status = 204;
    });
    // {"stall": true}: uploads take their bytes and give no answer until {"stall": false}.
    server.Post("/_sim/samply/stall", [&s](const httplib::Request &req, httplib::Response &res) {
        const json body = parseOutsideJson(req.body);
        std::lock_guard lock(s.mutex);
        s.stall = body.is_object() && body.value("stall", false);
        // Also sent when the stall is switched on; waiting uploads then check the condition and go
        // back to waiting.
        s.released.notify_all();
        res.status = 204;
    });
    // An upload is counted only once its whole body has arrived, so a test can poll this to learn
    // that the client is waiting for its answer.
    server.Get("/_sim/samply/stalled", [&s](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        sendJson(res, 200, {{"stalled", s.stalled}});
    });
    // Entries stand in the order the requests were answered; a stalled upload appears only after
    // its release.
    server.Get("/_sim/samply/requests", [&s](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        sendJson(res, 200, s.requests);
    });
    server.Get("/_sim/samply/projects", [&s](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        json all = json::object();
        for (const auto &[account, projects] : s.projects) all[account] = projects;
        sendJson(res, 200, all);
    });
    server.Get("/_sim/samply/files", [&s](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        sendJson(res, 200, s.files);
    });
    // ?project=P&name=N: the bytes stored for that upload.
    server.Get("/_sim/samply/file", [&s](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        // The key is joined as the upload route joins it. A missing parameter reads as empty,
        // which ends in the 404 unless such a key was stored.
        const auto found = s.bytes.find(req.get_param_value("project") + "/" + req.get_param_value("name"));
        if (found == s.bytes.end()) {
            res.status = 404;
            return;
        }
        res.set_content(found->second, "application/octet-stream");
    });

    // The service's sign-in page for a run by hand: its link hands the app the first seeded token
    // through the app's "samply" link, as the real page does after a sign-in.
    server.Get("/samply/login", [&s](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(s.mutex);
        // First in the map's sorted order, not the seed's: of "b" and "a", the link carries "a".
        // With no tokens seeded it carries an empty one.
        const std::string token = s.tokens.empty() ? std::string() : s.tokens.begin()->first;
        res.set_content("<!doctype html><title>Samply (stand-in)</title><h1>Samply stand-in</h1>"
                        "<p><a href=\"zelta://samply?token=" + token + "\">Connect the demo Samply account</a></p>",
                        "text/html");
    });
}

// Call before stopping the server, whose shutdown waits for handlers still running. Setting the
// flag under the mutex ensures that an upload about to wait either sees it or gets the wakeup.
void releaseSamplyStalls() {
    Samply &s = samply();
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    s.released.notify_all();
}

} // namespace services_sim
