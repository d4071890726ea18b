// services-sim: plays the app's remote services on loopback for tests and for trying the app on a
// machine without them: the backend (accounts, sessions, tables) and analytics capture.
//
//   services-sim [--port N] [--seed FILE] [--log FILE] [--access-token-seconds N] [--downloads DIR]
//
// Prints "listening on <port>" as its first line once it accepts connections.

#include "routes.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int defaultPort = 54321;

const char *usage =
    "usage: services-sim [options]\n"
    "  --port N                  port on 127.0.0.1 (default 54321; 0 picks a free one)\n"
    "  --seed FILE               JSON with \"anon_key\", \"users\" [{id, email, password,\n"
    "                            user_metadata}] and \"tables\" {name: [rows]}\n"
    "  --log FILE                appends one JSON line per request {method, path, query, status}\n"
    "  --access-token-seconds N  lifetime given to new access tokens (default 3600)\n"
    "  --downloads DIR           serves the files of DIR at /downloads/<path> (byte ranges too)\n"
    "  --help                    this text\n"
    "Test switches: POST /_sim/expire-access-tokens, POST /_sim/expire-refresh-tokens;\n"
    "records: GET /_sim/tables/<name>, /_sim/events, /_sim/requests.\n"
    "Sign-in switches: POST /_sim/next-auth-error {status, error_code, msg}; POST /_sim/hold?path=P\n"
    "and /_sim/release?path=P hold and release a path's answers; GET /_sim/held?path=P;\n"
    "POST /_sim/refuse-inserts?table=T makes inserts into T fail.\n"
    "Website: POST /api/brevo/event; POST /_sim/brevo-status {status}; GET /_sim/brevo-events;\n"
    "POST /_sim/download-missing?path=P (404 from now on), /_sim/download-cut?path=P&bytes=N\n"
    "(the next GET sends N bytes and hangs up).\n"
    "Samply: /api/v0/projects for the seed's \"samply\" tokens and projects; POST /_sim/samply/switch\n"
    "{route, status, body, omitUrl}, /_sim/samply/stall {stall}; GET /_sim/samply/requests, files,\n"
    "file?project=P&name=N, projects, stalled; the sign-in page GET /samply/login.\n";

// SIGTERM and SIGINT are taken by a thread of their own rather than a handler: stopping releases
// held requests under their locks, which a handler may not do, and a signal that comes before the
// server's loop has started must still stop it (stop() before then does nothing).
// `loopEnded` lets it go when the loop ended on its own; main joins it before the server goes.
void stopOnTermination(httplib::Server &server, sigset_t signals, const std::atomic<bool> &loopEnded) {
    int signal = 0;
    sigwait(&signals, &signal);
    services_sim::releaseAllHeld();
    services_sim::releaseSamplyStalls();
    while (!server.is_running()) {
        if (loopEnded) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.stop();
}

} // namespace

int main(int argc, char *argv[]) {
    // Blocked before any thread starts, so every thread leaves them to the one that waits for them.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    using services_sim::json;
    int port = defaultPort;
    std::string seedPath;
    std::string logPath;
    std::string downloadsPath;
    services_sim::State state;
    state.anonKey = "sim-anon-key";

    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--help" || arg == "-h") {
                std::cout << usage;
                return 0;
            } else if (arg == "--port") {
                port = std::stoi(next());
            } else if (arg == "--seed") {
                seedPath = next();
            } else if (arg == "--log") {
                logPath = next();
            } else if (arg == "--downloads") {
                downloadsPath = next();
            } else if (arg == "--access-token-seconds") {
                state.accessTokenSeconds = std::stoi(next());
            } else {
                throw std::runtime_error("unknown option " + arg);
            }
        }
        if (!seedPath.empty()) {
            std::ifstream in(seedPath);
            if (!in) throw std::runtime_error("cannot read seed file " + seedPath);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bool tooDeep = false;
            json seed = services_sim::parseOutsideJson(text, &tooDeep);
            if (tooDeep) throw std::runtime_error("seed file " + seedPath + " nests deeper than the stand-in takes");
            if (seed.is_discarded()) seed = json::parse(text); // throws, naming the fault
            services_sim::loadSeed(state, seed);
            services_sim::loadSamplySeed(seed);
        }
    } catch (const std::exception &error) {
        std::cerr << "services-sim: " << error.what() << "\n" << usage;
        return 2;
    }

    std::ofstream log;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::app);
        if (!log) {
            std::cerr << "services-sim: cannot write log file " << logPath << "\n";
            return 2;
        }
    }

    httplib::Server server;
    services_sim::addBackendRoutes(server, state);
    services_sim::addAnalyticsRoutes(server, state);
    services_sim::addControlRoutes(server, state);
    services_sim::addSwitchRoutes(server);
    services_sim::addWebsiteRoutes(server, downloadsPath);
    services_sim::addSamplyRoutes(server);
    services_sim::addMediaRoutes(server);
    // Recorded before the answer leaves, so a client that has its answer finds the request logged.
    server.set_post_routing_handler([&state, &log](const httplib::Request &req, httplib::Response &res) {
        if (req.path.rfind("/_sim/", 0) == 0) return;
        // The query as sent: a form body never reaches the log, so no password can.
        const auto mark = req.target.find('?');
        // The signed upload address keeps its signature out of the log.
        const std::string query = mark == std::string::npos || services_sim::isSamplyUploadPath(req.path)
                                      ? std::string()
                                      : req.target.substr(mark + 1);
        const json entry = {{"method", req.method}, {"path", req.path}, {"query", query},
                            {"status", res.status}};
        std::lock_guard lock(state.mutex);
        state.requests.push_back(entry);
        if (log.is_open()) log << entry.dump() << std::endl;
    });

    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        std::cerr << "services-sim: cannot listen on 127.0.0.1:" << port << " (is the port taken?)\n";
        return 1;
    }
    std::atomic<bool> loopEnded{false};
    std::thread stopper(stopOnTermination, std::ref(server), termination, std::cref(loopEnded));
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << "listening on " << bound << std::endl;
    server.listen_after_bind();
    loopEnded = true;
    // Wakes the stopper if no signal came (the loop failed); a signal it already took leaves this
    // one pending, still blocked, until the process ends.
    ::kill(::getpid(), SIGTERM);
    stopper.join();
    return 0;
}
