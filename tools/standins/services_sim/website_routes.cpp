// The maker's website as the app reaches it: the marketing event endpoint and the download server
// of update archives (files of a folder, with byte ranges), each with switches a test throws.

#include "routes.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <mutex>
#include <set>

namespace services_sim {

namespace {

namespace fs = std::filesystem;

struct Website {
    std::mutex mutex;
    int eventStatus = 200;
    json events = json::array();          // {"authorization", "body"} per event POST
    fs::path downloads;                   // empty: no download server
    std::set<std::string> missing;        // paths answered 404
    std::map<std::string, std::size_t> cuts; // path -> bytes the next GET sends before it hangs up
};

Website &website() {
    static Website instance;
    return instance;
}

// A file below the downloads folder, never outside it and never through a link.
std::optional<fs::path> downloadFile(const fs::path &root, const std::string &relative) {
    if (root.empty() || relative.empty()) return std::nullopt;
    fs::path path = root;
    for (const auto &part : fs::path(relative)) {
        if (part == ".." || part == "." || part.empty() || part == "/") return std::nullopt;
        path /= part;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(path, error))) return std::nullopt;
    }
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
    return path;
}

std::string readWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

void addWebsiteRoutes(httplib::Server &server, const std::string &downloadsFolder) {
    Website &w = website();
    w.downloads = downloadsFolder;

    server.Post("/api/brevo/event", [&w](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(w.mutex);
        w.events.push_back({{"authorization", req.get_header_value("Authorization")},
                            {"content_type", req.get_header_value("Content-Type")},
                            {"body", parseOutsideJson(req.body)}});
        res.status = w.eventStatus;
        res.set_content(R"({"ok":)" + std::string(w.eventStatus < 300 ? "true" : "false") + "}", "application/json");
    });
    // {"status": 500}: the event endpoint answers with it from now on.
    server.Post("/_sim/brevo-status", [&w](const httplib::Request &req, httplib::Response &res) {
        const json body = parseOutsideJson(req.body);
        if (!body.is_object() || !body.contains("status") || !body.at("status").is_number_integer()) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(w.mutex);
        w.eventStatus = body.at("status").get<int>();
        res.status = 204;
    });
    server.Get("/_sim/brevo-events", [&w](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(w.mutex);
        res.set_content(w.events.dump(), "application/json");
    });

    // Byte ranges are answered by the server itself (206 with Content-Range).
    server.Get(R"(/downloads/(.+))", [&w](const httplib::Request &req, httplib::Response &res) {
        const std::string relative = req.matches[1];
        std::optional<fs::path> file;
        std::optional<std::size_t> cut;
        {
            std::lock_guard lock(w.mutex);
            if (w.missing.count(relative) == 0) file = downloadFile(w.downloads, relative);
            if (const auto found = w.cuts.find(relative); found != w.cuts.end()) {
                cut = found->second;
                w.cuts.erase(found);
            }
        }
        if (!file) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        auto body = std::make_shared<std::string>(readWhole(*file));
        if (!cut) {
            res.set_content(*body, "application/zip");
            return;
        }
        // The whole length is announced and only the first bytes come: the connection then drops.
        const std::size_t sendOnly = std::min(*cut, body->size());
        res.set_content_provider(body->size(), "application/zip",
                                 [body, sendOnly](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                     if (offset >= sendOnly) return false;
                                     const std::size_t take = std::min(length, sendOnly - offset);
                                     sink.write(body->data() + offset, take);
                                     return true;
                                 });
    });
    // ?path=<below /downloads/>: that file answers 404 from now on.
    server.Post("/_sim/download-missing", [&w](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(w.mutex);
        w.missing.insert(req.get_param_value("path"));
        res.status = 204;
    });
    // ?path=…&bytes=N: the next GET of that file sends N bytes of it and hangs up.
    server.Post("/_sim/download-cut", [&w](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_param("path") || !req.has_param("bytes")) {
            res.status = 400;
            return;
        }
        std::lock_guard lock(w.mutex);
        w.cuts[req.get_param_value("path")] = std::stoul(req.get_param_value("bytes"));
        res.status = 204;
    });
}

} // namespace services_sim
