/*
 * Turns the program's arguments into settings and holds the help text. parseCommandLine walks the
 * arguments once, left to right, over a default ServerOptions, so an option given twice keeps its
 * last value. It neither prints nor ends the program: help, the warm-up request and mistakes come
 * back in the result for the caller to act on. The first mistake ends the walk with earlier
 * options already set, so error has to be looked at before the options are used.
 */
#include "options.h"

#include <charconv>

namespace kavrin::localserver {

namespace {

// from_chars stops at the first character that is no digit, so the text counts as a number only
// when the reading reached its end: "8080x" reads 8080 but is refused for the x. "99999999999"
// overflows int and gives an error, "70000" fails the range, and a leading plus or space is
// refused.
std::optional<int> portNumber(const std::string &text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The port and the Pro Tools address follow a change in ServerOptions; the other defaults are
// written into the text and have to be changed by hand.
std::string usageText() {
    const ServerOptions defaults;
    return "Usage: main [options]\n"
           "The local server of Kavrin: classifies stems by name, reads audio facts and waveform peaks,\n"
           "and carries out mouse and keyboard actions. Serves HTTP on the loopback addresses only.\n"
           "\n"
           "Options:\n"
           "  --port N             port to listen on (default " +
           std::to_string(defaults.port) + "; 0 picks a free port)\n"
           "  --ptsl HOST:PORT     Pro Tools scripting address (default " +
           defaults.ptslHost + ":" + std::to_string(defaults.ptslPort) + ")\n"
           "  --ptsl-timeout-ms N  longest wait for Pro Tools per request (default 5000)\n"
           "  --record-input FILE  append each input action to FILE as a JSON line\n"
           "  --record-daw FILE    DAW actions that can't run here: record each request to FILE as a\n"
           "                       JSON line and answer success (without it they answer 501)\n"
           "  --log FILE           append each request to FILE as a JSON line: method, path, query\n"
           "                       (its decoded parameters) and status\n"
           "  --head-timeout-ms N  longest wait for a request's head, idle time included (default 5000)\n"
           "  --decode-budget-ms N longest decode of one audio request (default 30000)\n"
           "  --secret-file FILE   the user's secret (default: KAVRIN_SECRET_FILE, else ~/Library/\n"
           "                       Application Support/Zelta/companion-secret; made when missing); every\n"
           "                       request carries it in X-Kavrin-Secret, or this run's token, written\n"
           "                       beside it as companion-<port>.token, in X-Kavrin-Token\n"
           "  --warmup             load the tables, print \"warm-up ok\" and end (no port)\n"
           "  --help               show this text\n"
           "\n"
           "The first line on standard output is \"listening on <port>\".";
}

CommandLine parseCommandLine(const std::vector<std::string> &arguments) {
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Split at the first equals sign, so "--log=/tmp/a=b" gives "/tmp/a=b". "--port=" gives an
        // empty value, not a missing one, and so doesn't take the next argument.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") {
            result.help = true;
            continue;
        }
        if (name == "--warmup" && !value) {
            result.warmUp = true;
            continue;
        }
        if (name != "--port" && name != "--ptsl" && name != "--ptsl-timeout-ms" &&
            name != "--record-input" && name != "--record-daw" && name != "--log" && name != "--secret-file" && name != "--head-timeout-ms" && name != "--decode-budget-ms") {
            result.error = "unknown option: " + arguments[i];
            return result;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                result.error = name + " needs a value";
                return result;
            }
            // The next argument is taken whatever it looks like: "--port --help" tries "--help" as
            // a port. Moving i on keeps the value from being read as an option too.
            value = arguments[++i];
        }
        if (name == "--port") {
            const auto port = portNumber(*value);
            if (!port) {
                result.error = "--port needs a number from 0 to 65535, not " + *value;
                return result;
            }
            result.options.port = *port;
        } else if (name == "--ptsl") {
            // The last colon parts host from port, so "::1:9000" gives "::1" and 9000. Without a
            // colon port stays empty, and the check below returns before substr could be handed
            // npos.
            const auto colon = value->rfind(':');
            const auto port = colon == std::string::npos ? std::nullopt : portNumber(value->substr(colon + 1));
            if (colon == 0 || !port || *port == 0) {
                result.error = "--ptsl needs HOST:PORT, not " + *value;
                return result;
            }
            result.options.ptslHost = value->substr(0, colon);
            result.options.ptslPort = *port;
        } else if (name == "--ptsl-timeout-ms" || name == "--head-timeout-ms" || name == "--decode-budget-ms") {
            int milliseconds = 0;
            const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), milliseconds);
            if (value->empty() || error != std::errc() || end != value->data() + value->size() || milliseconds < 1) {
                result.error = name + " needs a positive number, not " + *value;
                return result;
            }
            (name == "--ptsl-timeout-ms"    ? result.options.ptslTimeout
             : name == "--head-timeout-ms" ? result.options.limits.headTimeout
                                           : result.options.decodeBudget) =
                std::chrono::milliseconds(milliseconds);
        } else if (name == "--record-daw") {
            result.options.recordDawPath = *value;
        } else if (name == "--log") {
            result.options.requestLogPath = *value;
        } else if (name == "--secret-file") {
            result.options.secretFile = *value;
        } else {
            // Only --record-input gets here, thanks to the list of names above. A name added to
            // that list without its own branch would set this path.
            result.options.recordInputPath = *value;
        }
    }
    return result;
}

} // namespace kavrin::localserver
