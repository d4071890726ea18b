// The local server: a companion program the app starts at its launch and leaves running.

#include "console.h"
#include "input_backend.h"
#include "local_server.h"
#include "options.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace kavrin::localserver;

int main(int argc, char *argv[]) {
    const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.help) {
        printOut(usageText());
        return 0;
    }
    if (!commandLine.error.empty()) {
        printErr("error: " + commandLine.error);
        printErr(usageText());
        return 2;
    }

    // A closed stdout or a vanished client must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGINT and SIGTERM are taken by one thread, which stops the server for a clean exit.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        LocalServer server(commandLine.options, makeInputBackend(commandLine.options.recordInputPath));
        const int port = server.bind();
        std::atomic<bool> served{false};
        std::thread signalWatcher([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            // A signal that comes before the listening loops have started finds nothing to stop;
            // asking again until they have ended makes sure it isn't lost.
            while (!served) {
                server.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        printOut("listening on " + std::to_string(port));
        server.serve();
        served = true;
        ::kill(::getpid(), SIGTERM); // wakes the watcher when no signal came
        signalWatcher.join();
    } catch (const ListenError &error) {
        printErr("error: " + std::string(error.what()));
        return 3;
    } catch (const std::exception &error) {
        printErr("error: " + std::string(error.what()));
        return 1;
    }
    return 0;
}
