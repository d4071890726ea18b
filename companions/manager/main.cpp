#include "manager_server.h"

#include "core/config/companion_ports.h"
#include "platform/companion_folders.h"
#include "platform/paths.h"

#include <httplib.h>

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int kDefaultPort = kavrin::kManagerDefaultPort;

void printHelp() {
    std::cout << "Usage: ZeltaManager [options]\n"
                 "Installs staged updates of Kavrin and its companions, served on loopback.\n\n"
                 "  --port N             port to listen on (default 64185; 0 picks a free port)\n"
                 "  --zelta-dir DIR      the folder of installed versions and staged updates\n"
                 "                       (default ~/.zelta)\n"
                 "  --applications DIR   where the app is installed (default /Applications)\n"
                 "  --help               show this help\n";
}

int fail(const std::string &message) {
    std::cerr << "ZeltaManager: " << message << "\n(--help lists the options)" << std::endl;
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    const kavrin::Paths paths = kavrin::Paths::system();
    int port = kDefaultPort;
    kavrin::manager::InstallLocations locations{kavrin::zeltaFolder(paths.home).toStdString(),
                                                  paths.applications.toStdString()};
    if (paths.home.isEmpty()) {
        locations.zeltaDir.clear();
    }

    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            printHelp();
            return 0;
        }
        if (i + 1 >= argc) {
            return fail("unknown option or missing value: " + std::string(option));
        }
        const std::string_view value = argv[++i];
        if (option == "--port") {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
                return fail("not a port: " + std::string(value));
            }
        } else if (option == "--zelta-dir") {
            locations.zeltaDir = std::string(value);
        } else if (option == "--applications") {
            locations.applicationsDir = std::string(value);
        } else {
            return fail("unknown option: " + std::string(option));
        }
    }
    if (locations.zeltaDir.empty()) {
        return fail("HOME is not set; name the folder with --zelta-dir");
    }

    httplib::Server server;
    kavrin::manager::ManagerState state;
    kavrin::manager::registerManagerRoutes(server, state, locations);

    // Loopback only: nothing off this machine may reach the manager.
    const char *host = "127.0.0.1";
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        return fail("could not listen on " + std::string(host) + ":" + std::to_string(port));
    }
    std::cout << "listening on " << bound << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
