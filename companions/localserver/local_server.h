#pragma once

#include "audio_reading.h"
#include "burst_memory.h"
#include "base/config/endpoints.h"
#include "base/config/local_server_workers.h"
#include "caller_guard.h"
#include "http_server.h"
#include "input_backend.h"
#include "json_line_log.h"
#include "ptsl_session_reader.h"
#include "ui_action_queue.h"
#include "wave_peaks.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrin::localserver {

namespace http = companions::http;

struct ServerOptions {
    int port = Endpoints::kDefaultLocalServerPort; // 0 picks a free port
    std::string ptslHost = Endpoints::kDefaultPtslHost;
    int ptslPort = Endpoints::kDefaultPtslPort;
    // Bounds one whole read of Pro Tools; below the 8 s the app gives each /session_name poll.
    std::chrono::milliseconds ptslTimeout{5000};
    std::string recordInputPath;
    // With a path, the DAW endpoints that can't act here record each request there and answer as
    // if they had acted, so the app's DAW flows can be followed without the DAW.
    std::string recordDawPath;
    // With a path, every request is appended there as a JSON line (method, path, decoded query,
    // status); for tests and benchmarks that count or inspect what the app asked.
    std::string requestLogPath;
    // The longest one /wave or /instrument may decode; a normal hour-long stem takes a second or two.
    std::chrono::milliseconds decodeBudget{30000};
    bool logRequests = true; // one line per request on standard output
    // The user's secret (see caller_guard.h); read from the file that --secret-file names, the
    // user's own by default, which the server follows and beside which it writes its run's token.
    std::string secret;
    std::string secretFile;
    // What one connection may cost; the deadlines are shortened in tests.
    http::ServerLimits limits{.workers = kLocalServerWorkers, .backgroundWorkers = true};
};

class ListenError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The HTTP server on the loopback addresses (127.0.0.1 and, where the machine has it, ::1).
class LocalServer {
public:
    LocalServer(ServerOptions options, std::unique_ptr<InputBackend> input);
    ~LocalServer();

    // Binds and starts listening; returns the port. Throws ListenError with the reason.
    int bind();
    // Serves until stop(); call after bind().
    void serve();
    void stop();

    // Decodes run for /wave, /instrument and /instrument_refresh together; for tests.
    std::size_t decodeCount() const { return readings_.decodeCount(); }

private:
    void addRoutes(http::Server &server);
    http::Server::Handler dawEndpoint(std::string endpoint, std::function<void(const http::Request &)> checkForm,
                                      nlohmann::ordered_json success);
    // The file's reading within the decode budget, or the answer of the decode the request waited for.
    std::shared_ptr<const AudioReading> reading(const http::Request &request, const std::string &path);

    ServerOptions options_;
    std::unique_ptr<InputBackend> input_;
    JsonLineLog dawRecord_;
    JsonLineLog requestLog_;
    UiActionQueue uiActions_;
    ReadingCache readings_;
    // The memory a burst of reads took goes back a second after the burst.
    BurstMemory burstMemory_{[this] {
        readings_.rest();
        giveBackServerMemory();
    }};
    BurstMemoryWatch burstWatch_{burstMemory_, std::chrono::milliseconds(250)};
    PtslSessionReader ptsl_;
    // Its token file goes when the server does.
    std::shared_ptr<companions::CallerTrust> trust_;
    // Last, so that it stops before what its handlers use goes away.
    std::unique_ptr<http::Server> server_;
    int port_ = 0;
};

} // namespace kavrin::localserver
