// The local server: a companion program the app starts at its launch and leaves running.

#include "base/config/companion_secret.h"
#include "console.h"
#include "input_backend.h"
#include "local_server.h"
#include "options.h"
#include "stem_classifier.h"
#include "stop_signals.h"

#include <cstdlib>
#include <exception>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

    if (commandLine.warmUp) {
        // Touches every table a classification reads, so a build that can't load them fails here.
        if (!loadStemTables()) {
            printErr("error: the instrument tables did not load");
            return 1;
        }
        printOut("warm-up ok");
        return 0;
    }

#ifdef __GLIBC__
    // Answers of a megabyte come and go by the hundred under load (peak summaries have a pool of
    // their own, see PeakMemory). As mappings of their own they go back to the system when freed;
    // left to glibc, which raises this threshold past the first one freed, they would stay in its
    // per-thread heaps for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    kavrin::companions::blockStopSignals();

    try {
        ServerOptions options = commandLine.options;
        const auto environment = [](const char *name) {
            const char *value = std::getenv(name);
            return std::string(value != nullptr ? value : "");
        };
        const std::string namedFile = environment("KAVRIN_SECRET_FILE");
        const auto folder = kavrin::companionSecretFolder(options.secretFile, namedFile);
        options.secretFile = kavrin::companionSecretFile(options.secretFile, namedFile, environment("HOME"));
        options.secret = kavrin::loadCompanionSecret(
            options.secretFile, [](const std::string &note) { printErr("note: " + note); }, folder);
        LocalServer server(std::move(options), makeInputBackend(commandLine.options.recordInputPath));
        const int port = server.bind();
        // The tables load while nobody asks yet: loaded by the first classification, they would hold
        // up the first dozen files of a drop, each waiting its turn for them.
        std::jthread tables([] {
            try {
                loadStemTables();
            } catch (const std::exception &) {
                // The first request that classifies meets the same failure and reports it.
            }
        });
        printOut("listening on " + std::to_string(port));
        kavrin::companions::serveUntilStopSignal([&server] { server.serve(); }, [&server] { server.stop(); });
    } catch (const kavrin::CompanionSecretError &error) {
        printErr("error: the user's secret: " + std::string(error.what()));
        return 1;
    } catch (const ListenError &error) {
        printErr("error: " + std::string(error.what()));
        return 3;
    } catch (const std::exception &error) {
        printErr("error: " + std::string(error.what()));
        return 1;
    }
    return 0;
}
