// ptsl-sim: a gRPC server on the PTSL envelope that plays a Pro Tools session for tests and for
// running the app by hand without Pro Tools.
//
//   ptsl-sim [--port N] [--session FILE] [--root DIR] [--log FILE] [--state FILE] [--inbox FILE]
//            [--exit-on-stdin-close]
//
// With --root, the session file's paths (the open session's and those of "sessions") are taken
// below DIR, so a demo session and its bounces stay inside the folder of the run that uses it.
//
// The session file (JSON; every key optional):
//   "session":            {"name", "path", "sample_rate", "bit_depth"} or null (no session open)
//   "tracks":             track objects as a track list answers them ("id", "name", "type",
//                         "color", "parent_folder_name", "track_attributes", ...) plus the
//                         simulation's own "selected", "solo", "mute", "open" (bools) and "clips"
//                         (names; default: the track's name)
//   "memory_locations":   [{"number", "name", ...}]
//   "timeline_selection": the object GetTimelineSelection answers
//   "sessions":           {"<path>": {"session", "tracks", "memory_locations",
//                         "timeline_selection"}}: what OpenSession can open ({} opens an empty
//                         session named after the file). A session that was open is kept here
//                         when another opens or it closes with saving, and opens as it was left.
//   "export_mix":         how ExportMix bounces: {"chunks" (4), "offline_ms" / "real_time_ms"
//                         (time the file takes to grow, 40), "answer": "after_write" (default) or
//                         "at_start" (answer while the file still grows), "refuse_source_types":
//                         ["Output", ...], "bytes": N (write N bytes that are no audio in place
//                         of the bounce)}. The bounce is an audio file of the requested type,
//                         rate, depth and channels holding a quiet tone as long as the timeline
//                         selection (its times read as samples; 2 s without one, at most 10 min).
//                         It goes to the session's "Bounced Files" or the directory named; only
//                         the schema's enumeration names are accepted.
//   "script":             rules, first match wins, each applied to a matching request:
//       "command"        the command name ("GetTrackList"); required
//       "body_contains"  only requests whose body contains this text
//       "times"          apply to this many matching requests, then retire (default: all)
//       "delay_ms"       wait this long before answering
//       "never_answer"   hold the call until the client gives up or the sim ends
//       "grpc_status"    {"code", "message"}: fail the call with this gRPC status
//       "error_json"     text or JSON put into the answer's error JSON
//       "response_body"  the answer's body text in place of the simulated one
//       "perform"        carry the command out (default: true unless error_json has an entry
//                        that is not a warning, or grpc_status is set)
//
// The log file gets one JSON line per request as it arrives: {"seq", "command", "command_id",
// "version", "session_id", "task_id", "body", "open_session"}, the body exactly as sent and
// "open_session" the path of the session open when it arrived ("" for none). The state file is
// rewritten after every request with the whole simulated state, every known session under
// "sessions".
//
// The inbox file plays what a user does in Pro Tools itself: before each request its lines are
// read (those appended since the last request, each ended by a line feed) and carried out in order, each a JSON object: {"open": "<path>"}
// opens that entry of "sessions" (a path it doesn't know opens as an empty session named after
// the file), {"new": {"name", "path", "sample_rate", "bit_depth"}} opens a new empty session
// (without "path": "Untitled", "Untitled 2"... in the Sessions folder, below --root if given),
// {"close": {"save": true}} closes the open session, keeping what it holds when saved.
// fake-osascript's "append" writes such lines when the app runs `open` or File > New.

#include "sim_session.h"

#include "ptsl/ptsl.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ptsl_sim::Json;

constexpr int defaultPort = 31416;

struct Options {
    int port = defaultPort;
    std::string sessionFile;
    std::string root;
    std::string logFile;
    std::string stateFile;
    std::string inboxFile;
    bool exitOnStdinClose = false;
};

void printHelp() {
    std::cout << "Usage: ptsl-sim [--port N] [--session FILE] [--log FILE] [--state FILE]\n"
                 "                [--exit-on-stdin-close]\n"
                 "  --port N        port on 127.0.0.1 (default 31416; 0 picks a free one)\n"
                 "  --session FILE  initial session, tracks and script (JSON)\n"
                 "  --root DIR      takes the session file's paths below DIR\n"
                 "  --log FILE      appends one JSON line per request\n"
                 "  --state FILE    rewritten with the simulated state after every request\n"
                 "  --inbox FILE    lines {\"open\": path}, {\"new\": {session}} or {\"close\": {\"save\": bool}}\n"
                 "                  taken before each request\n"
                 "  --exit-on-stdin-close\n"
                 "                  ends when standard input closes (its parent went away)\n"
                 "  --help          this text\n"
                 "Prints \"listening on <port>\" once it accepts connections.\n";
}

std::optional<Options> parseArguments(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return std::nullopt;
        } else if (arg == "--port") {
            const std::string text = value();
            std::size_t used = 0;
            try {
                options.port = std::stoi(text, &used);
            } catch (const std::logic_error &) {
                used = 0;
            }
            if (used == 0 || used != text.size() || options.port < 0 || options.port > 65535) {
                throw std::runtime_error("bad port " + text);
            }
        } else if (arg == "--session") {
            options.sessionFile = value();
        } else if (arg == "--root") {
            options.root = value();
        } else if (arg == "--log") {
            options.logFile = value();
        } else if (arg == "--state") {
            options.stateFile = value();
        } else if (arg == "--inbox") {
            options.inboxFile = value();
        } else if (arg == "--exit-on-stdin-close") {
            options.exitOnStdinClose = true;
        } else {
            throw std::runtime_error("unknown option " + arg + " (see --help)");
        }
    }
    return options;
}

struct Rule {
    Json entry;
    int remaining = -1;  // -1: no limit
};

bool hasFatalEntry(const Json &errorJson) {
    if (!errorJson.is_object() || !errorJson.contains("errors") || !errorJson["errors"].is_array()) {
        return false;
    }
    for (const Json &entry : errorJson["errors"]) {
        if (entry.is_object() && entry.value("is_warning", Json()) != true) {
            return true;
        }
    }
    return false;
}

class PtslSimService final : public ptsl::PTSL::Service {
public:
    PtslSimService(const Json &document, Options options)
        : session_(document), options_(std::move(options)) {
        // Files are made only inside the run's own folder.
        session_.setNewSessionsFolder(
            (std::filesystem::path(options_.root.empty() ? "/" : options_.root) / "Sessions").string(),
            !options_.root.empty());
        for (const Json &rule : document.value("script", Json::array())) {
            if (!rule.is_object() || !rule.contains("command")) {
                throw std::runtime_error("every script rule needs a \"command\"");
            }
            rules_.push_back(Rule{rule, rule.value("times", -1)});
        }
        writeState();
    }

    grpc::Status SendGrpcRequest(grpc::ServerContext *context, const ptsl::Request *request,
                                 ptsl::Response *response) override {
        const ptsl::CommandId command = request->header().command();
        const std::string commandName = ptsl::CommandId_Name(command);
        const std::string &body = request->request_body_json();

        std::optional<Json> rule;
        {
            std::lock_guard lock(mutex_);
            takeInbox();
            logRequest(*request, commandName);
            rule = takeRule(commandName, body);
        }
        const Json script = rule.value_or(Json::object());

        if (script.value("delay_ms", 0) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(script.value("delay_ms", 0)));
        }
        if (script.value("never_answer", false)) {
            while (!context->IsCancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return grpc::Status::CANCELLED;
        }

        Json scriptedError;
        if (script.contains("error_json")) {
            scriptedError = script["error_json"];
        }
        const bool failsCall = script.contains("grpc_status");
        const Json parsedError = scriptedError.is_string()
                                     ? ptsl_sim::parseOutsideJson(scriptedError.get<std::string>())
                                     : scriptedError;
        const bool perform =
            script.value("perform", !failsCall && !hasFatalEntry(parsedError));

        ptsl_sim::Answer answer;
        {
            std::lock_guard lock(mutex_);
            if (perform) {
                answer = session_.handle(command, body);
            }
            writeState();
        }
        if (answer.bounce) {
            if (answer.bounce->answerAfterWrite) {
                ptsl_sim::writeGrowingFile(*answer.bounce);
            } else {
                std::thread(ptsl_sim::writeGrowingFile, *answer.bounce).detach();
            }
        }
        if (failsCall) {
            const Json &status = script["grpc_status"];
            return grpc::Status(static_cast<grpc::StatusCode>(status.value("code", 2)),
                                status.value("message", std::string("scripted failure")));
        }
        if (!scriptedError.is_null()) {
            answer.errorJson =
                scriptedError.is_string() ? scriptedError.get<std::string>() : scriptedError.dump();
        }
        if (script.contains("response_body")) {
            answer.body = script["response_body"].get<std::string>();
        }

        response->mutable_header()->set_task_id(request->header().task_id());
        response->mutable_header()->set_command(command);
        response->mutable_header()->set_version(request->header().version());
        response->set_response_body_json(answer.body);
        response->set_response_error_json(answer.errorJson);
        return grpc::Status::OK;
    }

private:
    std::optional<Json> takeRule(const std::string &commandName, const std::string &body) {
        for (Rule &rule : rules_) {
            if (rule.remaining == 0 || rule.entry.value("command", "") != commandName) {
                continue;
            }
            const std::string contains = rule.entry.value("body_contains", "");
            if (!contains.empty() && body.find(contains) == std::string::npos) {
                continue;
            }
            if (rule.remaining > 0) {
                --rule.remaining;
            }
            return rule.entry;
        }
        return std::nullopt;
    }

    // Reads the lines appended since the last request, in place: a writer appends a whole line
    // at a time, and a file moved aside under a writer would swallow the line it was writing. A
    // line not yet ended with its line feed waits for the next request; a file replaced or cut
    // shorter is read from its start.
    void takeInbox() {
        if (options_.inboxFile.empty()) {
            return;
        }
        struct stat facts {};
        if (::stat(options_.inboxFile.c_str(), &facts) != 0) {
            inboxRead_ = 0;
            return;
        }
        std::ifstream in(options_.inboxFile, std::ios::binary);
        if (!in) {
            return;
        }
        if (facts.st_ino != inboxFile_ || static_cast<std::uintmax_t>(facts.st_size) < inboxRead_) {
            inboxFile_ = facts.st_ino;
            inboxRead_ = 0;
        }
        in.seekg(static_cast<std::streamoff>(inboxRead_));
        const std::string fresh{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t ended = fresh.rfind('\n');
        if (ended == std::string::npos) {
            return;
        }
        inboxRead_ += ended + 1;
        std::size_t from = 0;
        while (from <= ended) {
            const std::size_t to = fresh.find('\n', from);
            const std::string line = fresh.substr(from, to - from);
            from = to + 1;
            if (line.find_first_not_of(" \t\r") == std::string::npos) {
                continue;
            }
            const Json entry = ptsl_sim::parseOutsideJson(line);
            if (entry.is_object()) {
                try {
                    session_.applyUserAction(entry);
                } catch (const std::exception &error) {
                    std::cerr << "ptsl-sim: inbox line not carried out: " << error.what() << "\n";
                }
            } else {
                std::cerr << "ptsl-sim: inbox line is no JSON object: " << line << "\n";
            }
        }
    }

    void logRequest(const ptsl::Request &request, const std::string &commandName) {
        ++sequence_;
        if (options_.logFile.empty()) {
            return;
        }
        Json entry = Json::object();
        entry["seq"] = sequence_;
        entry["command"] = commandName;
        entry["command_id"] = static_cast<int>(request.header().command());
        entry["version"] = request.header().version();
        entry["session_id"] = request.header().session_id();
        entry["task_id"] = request.header().task_id();
        entry["body"] = request.request_body_json();
        entry["open_session"] = session_.openPath();
        const std::string line =
            entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        if (FILE *file = std::fopen(options_.logFile.c_str(), "a")) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fclose(file);
        }
    }

    void writeState() {
        if (options_.stateFile.empty()) {
            return;
        }
        // Written beside and renamed, so a reader never sees half a file.
        const std::string temporary = options_.stateFile + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << session_.state().dump(2, ' ', false, Json::error_handler_t::replace);
        }
        std::error_code ignored;
        std::filesystem::rename(temporary, options_.stateFile, ignored);
    }

    std::mutex mutex_;
    ptsl_sim::SimSession session_;
    Options options_;
    // Which inbox file was read, and how far.
    ino_t inboxFile_ = 0;
    std::uintmax_t inboxRead_ = 0;
    std::vector<Rule> rules_;
    long sequence_ = 0;
};

// The path below `root` ("/Sessions/A.ptx" under "/tmp/run" is "/tmp/run/Sessions/A.ptx").
std::string rooted(const std::string &root, const std::string &path) {
    return (std::filesystem::path(root) / std::filesystem::path(path).relative_path()).string();
}

Json underRoot(Json document, const std::string &root) {
    if (root.empty() || !document.is_object()) {
        return document;
    }
    if (document.contains("session") && document["session"].is_object() && document["session"].contains("path") &&
        document["session"]["path"].is_string()) {
        document["session"]["path"] = rooted(root, document["session"]["path"].get<std::string>());
    }
    if (document.contains("sessions") && document["sessions"].is_object()) {
        Json sessions = Json::object();
        for (auto &[path, entry] : document["sessions"].items()) {
            Json moved = entry;
            if (moved.is_object() && moved.contains("session") && moved["session"].is_object() &&
                moved["session"].contains("path") && moved["session"]["path"].is_string()) {
                moved["session"]["path"] = rooted(root, moved["session"]["path"].get<std::string>());
            }
            sessions[rooted(root, path)] = moved;
        }
        document["sessions"] = sessions;
    }
    return document;
}

Json loadDocument(const std::string &path) {
    if (path.empty()) {
        return Json::object();
    }
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read session file " + path);
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool tooDeep = false;
    Json document = ptsl_sim::parseOutsideJson(text, &tooDeep);
    if (tooDeep) {
        throw std::runtime_error("the session file nests deeper than the simulation takes");
    }
    if (document.is_discarded()) {
        document = Json::parse(text); // throws, naming the fault
    }
    if (!document.is_object()) {
        throw std::runtime_error("the session file must hold a JSON object");
    }
    return document;
}

} // namespace

int main(int argc, char **argv) {
    try {
        const std::optional<Options> options = parseArguments(argc, argv);
        if (!options) {
            return 0;
        }
        PtslSimService service(underRoot(loadDocument(options->sessionFile), options->root), *options);

        grpc::ServerBuilder builder;
        int port = 0;
        builder.AddListeningPort("127.0.0.1:" + std::to_string(options->port),
                                 grpc::InsecureServerCredentials(), &port);
        builder.RegisterService(&service);
        std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
        if (!server || port == 0) {
            std::cerr << "ptsl-sim: cannot listen on port " << options->port << "\n";
            return 1;
        }
        // Ending by signal needs no clean-up: the log and state files are complete after each
        // request.
        std::signal(SIGTERM, [](int) { ::_exit(0); });
        std::signal(SIGINT, [](int) { ::_exit(0); });
        if (options->exitOnStdinClose) {
            std::thread([] {
                char ignored = 0;
                while (::read(STDIN_FILENO, &ignored, 1) > 0) {
                }
                ::_exit(0);
            }).detach();
        }
        std::cout << "listening on " << port << std::endl;
        server->Wait();
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "ptsl-sim: " << error.what() << "\n";
        return 2;
    }
}
