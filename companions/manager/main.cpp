/*
 * Starts the update manager's loopback HTTP server. Options are read over defaults from the system
 * paths, then an interrupted install is recovered, the secret loaded, routes registered and both
 * loopback addresses bound. Only then is the run's token issued and the port announced, after
 * which the server runs until a stop signal. The order matters: recovery precedes any request, and
 * the token needs the port really bound. Setup errors that end the start go through fail(), while
 * recovery errors and some IPv6 errors are only reported.
 */
#include "manager_server.h"

#include "base/config/companion_secret.h"
#include "base/config/endpoints.h"
#include "base/paths/companion_folders.h"
#include "base/paths/paths.h"
#include "caller_guard.h"
#include "loopback_port.h"
#include "stop_signals.h"

#include <charconv>
#include <memory>
#include <system_error>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int kDefaultPort = kavrin::Endpoints::kDefaultManagerPort;

void printHelp() {
    std::cout << "Usage: ZeltaManager [options]\n"
                 "Installs staged updates of Kavrin and its companions, served on loopback.\n\n"
                 "  --port N             port to listen on (default "
              << kDefaultPort
              << "; 0 picks a free port)\n"
                 "  --zelta-dir DIR      the folder of installed versions and staged updates\n"
                 "                       (default ~/.zelta)\n"
                 "  --applications DIR   where the app is installed (default "
              << kavrin::Paths::kApplications
              << ")\n"
                 "  --secret-file FILE   the user's secret (default: KAVRIN_SECRET_FILE, else\n"
                 "                       ~/Library/Application Support/Zelta/companion-secret; made when\n"
                 "                       missing); every request carries it in X-Kavrin-Secret, or this\n"
                 "                       run's token, written beside it as companion-<port>.token, in\n"
                 "                       X-Kavrin-Token\n"
                 "  --help               show this help\n";
}

// Returns the exit status, so main can report and leave in one statement; --help leaves with 0
// instead.
int fail(const std::string &message) {
    std::cerr << "ZeltaManager: " << message << "\n(--help lists the options)" << std::endl;
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    const kavrin::Paths paths = kavrin::Paths::system();
    int port = kDefaultPort;
    std::string secretFile;
    kavrin::manager::InstallLocations locations{kavrin::zeltaFolder(paths.home).toStdString(),
                                                  paths.applications.toStdString()};
    // Without a home the default folder would have no base. Clearing it lets the check after the
    // options demand --zelta-dir, while a given --zelta-dir still works.
    if (paths.home.isEmpty()) {
        locations.zeltaDir.clear();
    }

    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Tested before the value check below, because help is the option that takes no value.
        if (option == "--help" || option == "-h") {
            printHelp();
            return 0;
        }
        // Every other option needs a value, so a last argument standing alone ends here, whether
        // it is a known option such as --port or a misspelt one.
        if (i + 1 >= argc) {
            return fail("unknown option or missing value: " + std::string(option));
        }
        const std::string_view value = argv[++i];
        if (option == "--port") {
            // The end pointer must reach the end of the value: "80x" parses as 80 but stops at the
            // "x" and is refused. A number too large for an int comes back as an error, and 70000
            // fails the range test.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
                return fail("not a port: " + std::string(value));
            }
        } else if (option == "--zelta-dir") {
            locations.zeltaDir = std::string(value);
        } else if (option == "--secret-file") {
            secretFile = std::string(value);
        } else if (option == "--applications") {
            locations.applicationsDir = std::string(value);
        } else {
            return fail("unknown option: " + std::string(option));
        }
    }
    if (locations.zeltaDir.empty()) {
        return fail("HOME is not set; name the folder with --zelta-dir");
    }

    // An install ended half-way may have left no app in place: it is put right before anything else.
    try {
        kavrin::manager::recoverInterruptedInstall(locations);
    } catch (const std::exception &error) {
        // A failed recovery is reported but doesn't end the start: the server still comes up.
        std::cerr << "ZeltaManager: " << error.what() << std::endl;
    }

    std::shared_ptr<kavrin::companions::CallerTrust> trust;
    try {
        const std::string namedFile = qEnvironmentVariable("KAVRIN_SECRET_FILE").toStdString();
        // Worked out before secretFile is overwritten on the next statement, since it needs the
        // option as the user gave it, which may be empty. From there on secretFile holds the
        // resolved path, which the trust keeps too.
        const auto folder = kavrin::companionSecretFolder(secretFile, namedFile);
        secretFile = kavrin::companionSecretFile(secretFile, namedFile, paths.home.toStdString());
        trust = std::make_shared<kavrin::companions::CallerTrust>(
            kavrin::loadCompanionSecret(
                secretFile, [](const std::string &note) { std::cerr << "note: " << note << std::endl; }, folder),
            secretFile);
    } catch (const kavrin::CompanionSecretError &error) {
        return fail(std::string("the user's secret: ") + error.what());
    }

    // Done before the server is made: a new thread inherits the signal mask of the thread that
    // creates it, so blocking later would miss threads already running.
    kavrin::companions::blockStopSignals();

    kavrin::companions::http::ServerLimits limits;
    limits.workers = 4; // an update at a time is the heavy work; the rest answers at once
    limits.heavyWorkers = 1; // no route is marked heavy
    kavrin::companions::http::Server server(limits);
    kavrin::manager::ManagerState state;
    kavrin::manager::registerManagerRoutes(server, state, locations, trust);

    // Loopback only: nothing off this machine may reach the manager. Both loopbacks, since the
    // app's "localhost" may resolve to ::1 first.
    int bound = 0;
    try {
        // bind returns the port in use. The code below relies on that and not on `port`, which
        // stays 0 when a free one was asked for.
        bound = server.bind("127.0.0.1", port == 0 ? kavrin::companions::freeLoopbackPort() : port);
    } catch (const std::system_error &error) {
        return fail("could not listen on 127.0.0.1:" + std::to_string(port) + ": " + error.what());
    }
    try {
        // Takes the same number as the IPv4 socket, so "localhost" reaches this server whichever
        // address it resolves to. Errors other than a taken port, such as a machine without IPv6,
        // leave it serving IPv4 alone.
        server.bind("::1", bound);
    } catch (const std::system_error &error) {
        if (error.code() == std::errc::address_in_use) {
            // Another program on [::1] would answer the app's "localhost" in our place.
            return fail("could not listen on [::1]:" + std::to_string(bound) + ": " + error.what());
        }
        std::cerr << "note: serving 127.0.0.1 only; [::1]:" << bound << ": " << error.what() << std::endl;
    }
    // Only now, holding every address the app may reach (see caller_guard.h).
    try {
        trust->issueToken(bound);
    } catch (const kavrin::CompanionSecretError &error) {
        return fail(std::string("cannot hand the app this run's token: ") + error.what());
    }

    // With --port 0 this line is where the chosen number is shown. std::endl flushes it before the
    // call below blocks, so a program reading the output through a pipe gets it at once.
    std::cout << "listening on " << bound << std::endl;
    kavrin::companions::serveUntilStopSignal([&server] { server.listen(); }, [&server] { server.stop(); });
    server.stop();
    return 0;
}
