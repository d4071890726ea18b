/*
 * Answers HTTP requests on the loopback addresses: facts, names and waveform peaks of audio files,
 * reads of Pro Tools, mouse and keyboard actions, and DAW endpoints that check a request and can
 * record it. Handlers take their input through small helpers that throw BadRequest, and guarded
 * turns what is thrown into a JSON error, so a malformed request ends before its work begins. The
 * audio routes share one ReadingCache, which decodeWeigher also consults to place a request, and
 * the input routes share one UiActionQueue. bind() must succeed before serve() does anything; it
 * registers the routes, takes the addresses, issues the token and then keeps the server.
 */
#include "local_server.h"

#include "audio_facts.h"
#include "base/utils/bounded_json.h"
#include "console.h"
#include "caller_guard.h"
#include "loopback_port.h"
#include "models/local_server/local_server_keys.h"
#include "request_guard.h"
#include "stem_classifier.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kavrin::localserver {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Inclusive upper bound for num_points. At the nine bytes a point that waveAnswer reserves, the
// largest answer is about 1.8 MB.
constexpr int kMaxWavePoints = 200000;
constexpr const char *kNotAvailable = "not available on this platform";

// A request that can't be served as sent; the message goes back to the caller.
struct BadRequest {
    // The struct doesn't derive from std::exception, so the general catch in guarded would miss
    // it; it needs the clause of its own there.
    int status;
    std::string message;
};

void answer(http::Response &response, int status, const ordered_json &body) {
    response.status = status;
    // File names may hold any bytes; those that aren't UTF-8 go out as replacement characters.
    response.set_content(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace), "application/json");
}

void answerError(http::Response &response, int status, const std::string &message) {
    answer(response, status, ordered_json{{local_server_key::error, message}});
}

// from_chars skips no spaces and takes no plus sign, and the end check refuses leftovers: "-5"
// gives -5, while " 5", "+5", "12px" and "1e3" are refused. A value beyond int, such as
// 2147483648, comes back as an error instead of wrapping.
int parseInt(const std::string &text, const std::string &name) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw BadRequest{400, name + " must be a whole number"};
    }
    return value;
}

// Works like parseInt but takes decimals and exponents. from_chars also reads "inf" and "nan" as
// valid doubles, which is why the finite check is needed on top of the error check.
double parseNumber(const std::string &text, const std::string &name) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw BadRequest{400, name + " must be a number"};
    }
    return value;
}

std::string requiredParam(const http::Request &request, const std::string &name) {
    // Tells a missing parameter from an empty one: "num_points=" passes here and is then refused
    // by parseInt as not being a whole number.
    if (!request.has_param(name.c_str())) {
        throw BadRequest{400, name + " is missing"};
    }
    return request.get_param_value(name.c_str());
}

int intParam(const http::Request &request, const std::string &name) {
    return parseInt(requiredParam(request, name), name);
}

// Hands on the status and message of checkFilePath unchanged, so a handler that gets a path back
// can go straight on to read it.
std::string filePathParam(const http::Request &request) {
    std::string path = requiredParam(request, "filename");
    if (const auto problem = checkFilePath(path)) {
        throw BadRequest{problem->status, problem->error};
    }
    return path;
}

json jsonBody(const http::Request &request) {
    ParsedJson outcome;
    json body = parseBoundedJson<json>(&outcome, request.body);
    // Depth is tested before the general check, so a body that nests too deeply is told so and not
    // merely that it must be an object.
    if (outcome.tooDeep) {
        throw BadRequest{400, "the body is nested deeper than " + std::to_string(maxJsonDepth) + " levels"};
    }
    // Valid JSON that is a list, a number or null is refused as well; handlers rely on this and
    // look members up by name at once.
    if (body.is_discarded() || !body.is_object()) {
        throw BadRequest{400, "the body must be a JSON object"};
    }
    return body;
}

const json &member(const json &body, const std::string &name) {
    const auto found = body.find(name);
    if (found == body.end()) {
        throw BadRequest{400, name + " is missing"};
    }
    // The reference points into body, so body has to outlive it. The typed helpers below return
    // copies, which is why /key_press may pass them a temporary body. A member holding null counts
    // as present and then fails the type check of the helper that asked for it.
    return *found;
}

int intMember(const json &body, const std::string &name) {
    const json &value = member(body, name);
    // The type test must come first: get on a text would throw a library exception, which guarded
    // answers with 500 instead of 400. A number written as 10.0 is a float to the parser and is
    // refused; 2147483648 is refused before the narrowing to int.
    if (!value.is_number_integer() || value.get<std::int64_t>() < INT32_MIN || value.get<std::int64_t>() > INT32_MAX) {
        throw BadRequest{400, name + " must be a whole number"};
    }
    return value.get<int>();
}

std::string textMember(const json &body, const std::string &name) {
    const json &value = member(body, name);
    if (!value.is_string()) {
        throw BadRequest{400, name + " must be a text"};
    }
    return value.get<std::string>();
}

bool boolMember(const json &body, const std::string &name) {
    const json &value = member(body, name);
    if (!value.is_boolean()) {
        throw BadRequest{400, name + " must be true or false"};
    }
    return value.get<bool>();
}

std::vector<std::string> textListMember(const json &body, const std::string &name) {
    const json &value = member(body, name);
    // Items are checked before the conversion, since a number among them would make get throw and
    // turn a caller's mistake into a 500. An empty list passes.
    if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const json &item) { return item.is_string(); })) {
        throw BadRequest{400, name + " must be a list of texts"};
    }
    return value.get<std::vector<std::string>>();
}

// Reduces the accepted spellings to one name each, so "option" becomes "alt" and "command" becomes
// "cmd". The match is exact: "Shift" with a capital is refused.
std::string modifierName(const std::string &given) {
    static const std::vector<std::pair<std::string, std::string>> names{
        {"shift", "shift"}, {"alt", "alt"},   {"option", "alt"}, {"ctrl", "ctrl"}, {"control", "ctrl"},
        {"cmd", "cmd"},     {"command", "cmd"}, {"fn", "fn"}};
    for (const auto &[spelling, name] : names) {
        if (given == spelling) {
            return name;
        }
    }
    throw BadRequest{400, "unknown modifier: " + given};
}

// Counts the bytes that don't have the form 10xxxxxx, which in UTF-8 are the continuation bytes.
// "é" is C3 A9: the first byte counts, the second doesn't, giving 1. A letter followed by a
// combining accent counts as 2.
std::size_t codePoints(const std::string &text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Accepts one character of any script or a name from the list, spelled exactly so. The key is
// passed on unchanged: "enter" and "return" stay distinct, unlike the aliases in modifierName. An
// empty text has no code points and is refused, as is "F1".
std::string checkedKey(const std::string &key) {
    static const std::vector<std::string> named{
        "up",   "down", "left",   "right",  "enter",    "return", "tab", "space", "escape", "esc",
        "delete", "backspace", "forwarddelete", "home", "end", "pageup", "pagedown",
        "f1",   "f2",   "f3",     "f4",     "f5",       "f6",     "f7",  "f8",    "f9",     "f10", "f11", "f12"};
    if (codePoints(key) == 1 || std::find(named.begin(), named.end(), key) != named.end()) {
        return key;
    }
    throw BadRequest{400, "unknown key: " + key};
}

ordered_json infoJson(const AudioFacts &facts) {
    // A corrupted file gets an empty object instead of figures that mean nothing; the handlers
    // send the corrupted flag beside it.
    if (facts.corrupted) {
        return ordered_json::object();
    }
    namespace key = local_server_key;
    ordered_json info{{key::duration, facts.duration},
                      {key::channels, facts.channels},
                      {key::sampleRate, facts.sampleRate},
                      {key::bitDepth, facts.bitDepth},
                      {key::isSilence, facts.isSilence ? key::yes : key::no}};
    if (facts.bitDepth == 0) {
        // A lossy file has none: no "16 bit" for an MP3.
        info.erase(key::bitDepth);
    }
    if (facts.nonFiniteSamples) {
        // They were read as silence, here and in the peaks.
        info[key::nonFiniteSamples] = key::yes;
    }
    return info;
}

// Peaks go out as decimals with five places: ample for drawing, and a third of the text. The answer
// is written as text straight away: as a tree, 200,000 points would cost several times their text.
std::string waveAnswer(const std::vector<float> &peaks) {
    std::string out = std::string("{\"") + local_server_key::wave + "\":[";
    // A point between -1 and 1 takes at most eight characters, as in "-0.12345", plus its comma;
    // the last two bytes are for the closing "]}". Longer values would merely make the string
    // grow.
    out.reserve(out.size() + peaks.size() * 9 + 2);
    std::array<char, 32> number{};
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        // 0.1234567 becomes 12345.67, then 12346, then 0.12346. The work is done in double because
        // to_chars writes the shortest text that reads back as the same value: a float widened
        // without this rounding would print a long tail of digits.
        const double rounded = std::round(static_cast<double>(peaks[i]) * 1e5) / 1e5;
        // The shortest form of a double needs at most 24 characters, so the 32-byte buffer can't
        // run out and the error code needs no check.
        const auto written = std::to_chars(number.data(), number.data() + number.size(), rounded);
        out.append(number.data(), written.ptr);
    }
    out += "]}";
    return out;
}

// A decode of a file this small takes milliseconds and runs among the light requests; a larger one
// waits for a heavy worker unless its answer is already kept. A request for a file being decoded
// waits for that decode's answer holding no worker.
constexpr std::int64_t kLightDecodeBytes = 4 << 20;

http::Server::Weigher decodeWeigher(const ReadingCache &cache) {
    // The cache is held by reference. LocalServer declares its server after the cache, so the
    // server, and this function with it, is destroyed first.
    return [&cache](const http::Request &request) {
        const std::string path = request.get_param_value("filename");
        auto outlook = cache.outlook(path, request.connectionClosed ? request.connectionClosed : neverStop, kLightDecodeBytes);
        // With a decode of this file under way, the request is resumed by whenDone. The same
        // pointer travels along in waited, from which LocalServer::reading passes it to the cache
        // to take that decode's answer.
        if (auto decoding = std::move(outlook.underWay)) {
            return http::Weight{.waitFor = [decoding](std::function<void()> resume) { decoding->whenDone(std::move(resume)); },
                                .waited = decoding};
        }
        return http::Weight{.heavy = outlook.decodesMore};
    };
}

// Runs a handler, turning its failures into answers with a message.
template<typename Handler>
http::Server::Handler guarded(Handler handler) {
    return [handler](const http::Request &request, http::Response &response) {
        // The std::exception clause has to stay last: a type derived from it and listed below
        // would be caught by it and answered with 500. Refusals keep their own status, while a
        // stopped decode or a full input queue gives 503.
        try {
            handler(request, response);
        } catch (const BadRequest &bad) {
            answerError(response, bad.status, bad.message);
        } catch (const PathProblem &problem) {
            answerError(response, problem.status, problem.error);
        } catch (const AudioRefused &refused) {
            answerError(response, refused.status, refused.error);
        } catch (const DecodeStopped &) {
            answerError(response, 503, "reading the audio file took too long");
        } catch (const UiActionQueue::QueueFull &busy) {
            answerError(response, 503, busy.what());
        } catch (const UiActionQueue::TooMuchTyping &busy) {
            answerError(response, 503, busy.what());
        } catch (const std::exception &error) {
            answerError(response, 500, error.what());
        }
    };
}

// The decoded query; a name given more than once holds the list of its values.
ordered_json queryJson(const http::Request &request) {
    ordered_json query = ordered_json::object();
    for (const auto &[key, value] : request.params) {
        // Values arrive as texts, so an array here can only mean the name has been seen at least
        // twice. For a=1&a=2&a=3 the entry goes from "1" to ["1","2"] to ["1","2","3"].
        if (!query.contains(key)) {
            query[key] = value;
        } else if (query[key].is_array()) {
            query[key].push_back(value);
        } else {
            query[key] = ordered_json::array({query[key], value});
        }
    }
    return query;
}

// Serves the endpoints without a form to check. dawEndpoint calls its check unconditionally, and
// calling an empty std::function would throw.
void noForm(const http::Request &) {}

void stripSilenceForm(const http::Request &request) {
    // The parsed values are dropped; the calls matter for what they throw. The threshold must be
    // whole, so "-40" passes and "-40.5" is refused, while the three parameters below may have
    // decimals.
    intParam(request, "threshold_param");
    for (const char *name : {"minimum_param", "pre_param", "post_param"}) {
        parseNumber(requiredParam(request, name), name);
    }
}

void importAudioLogicForm(const http::Request &request) {
    const json body = jsonBody(request);
    const json &tracks = member(body, "track_paths");
    if (!tracks.is_array()) {
        throw BadRequest{400, "track_paths must be a list"};
    }
    for (const json &track : tracks) {
        // Without this test a plain text in the list would be reported as "name is missing",
        // because a lookup in something that isn't an object finds nothing.
        if (!track.is_object()) {
            throw BadRequest{400, "each of track_paths must be an object"};
        }
        textMember(track, "name");
        textMember(track, "file_name");
        // One bad path refuses the whole request, before dawEndpoint records anything. An empty
        // track list passes.
        if (const auto problem = checkFilePath(textMember(track, "path"))) {
            throw BadRequest{problem->status, problem->error};
        }
    }
    textMember(body, "color");
    textMember(body, "routing_destination");
    const std::string operation = textMember(body, "audio_operation");
    if (operation != "convert" && operation != "change") {
        throw BadRequest{400, "audio_operation must be convert or change"};
    }
    textMember(body, "color_option");
}

void setStripButtonsForm(const http::Request &request) {
    const json body = jsonBody(request);
    textListMember(body, "names");
    const std::string button = textMember(body, "button");
    if (button != "solo" && button != "mute") {
        throw BadRequest{400, "button must be solo or mute"};
    }
    boolMember(body, "engaged");
    boolMember(body, "all");
}

} // namespace

// Members are initialized in the order the class declares them, not the order written here.
// options_ comes first there, so the logs, the Pro Tools reader and the trust can read from it
// after options has been moved away. No address is taken until bind().
LocalServer::LocalServer(ServerOptions options, std::unique_ptr<InputBackend> input)
    : options_(std::move(options)), input_(std::move(input)),
      dawRecord_(options_.recordDawPath), requestLog_(options_.requestLogPath), ptsl_(options_.ptslHost + ":" + std::to_string(options_.ptslPort), options_.ptslTimeout),
      trust_(std::make_shared<companions::CallerTrust>(options_.secret, options_.secretFile)) {}

LocalServer::~LocalServer() { stop(); }

// The DAW's own windows exist only on macOS. These endpoints keep their request forms (a malformed
// request is still told what is wrong); then they either record the request and answer `success`,
// or answer that they can't act here.
http::Server::Handler LocalServer::dawEndpoint(std::string endpoint,
                                               std::function<void(const http::Request &)> checkForm,
                                               ordered_json success) {
    // The endpoint name, the check and the success answer are moved into the handler, which
    // outlives this call; the caller's own copies may go.
    return guarded([this, endpoint = std::move(endpoint), checkForm = std::move(checkForm),
                    success = std::move(success)](const http::Request &request, http::Response &response) {
        checkForm(request);
        if (!dawRecord_.enabled()) {
            answer(response, 501, ordered_json{{"error", kNotAvailable}, {"endpoint", endpoint}});
            return;
        }
        ordered_json entry{{"method", request.method}, {"endpoint", endpoint}, {"query", queryJson(request)}};
        if (!request.body.empty()) {
            // A body the endpoint doesn't read may be anything; it is kept as text then, also when
            // nested too deep to be written out as JSON.
            auto body = parseBoundedJson<ordered_json>(request.body);
            entry["body"] = body.is_discarded() ? ordered_json(request.body) : std::move(body);
        }
        // The entry is appended before the answer is set, so an exception while recording reaches
        // guarded and isn't answered as success.
        dawRecord_.append(entry.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
        answer(response, 200, success);
    });
}

std::shared_ptr<const AudioReading> LocalServer::reading(const http::Request &request, const std::string &path) {
    // Marks work on burstMemory_ until the function returns, which covers the whole read.
    const BurstMemory::Work work(burstMemory_);
    // The decode budget starts here, so time a request spent waiting for its turn doesn't count
    // against it. The cast restores the type that decodeWeigher put into waited, and nothing
    // checks it at run time: a route that calls this must not store another type there. Without an
    // earlier wait the pointer is null and stays null.
    return readings_.reading(
        path, [&request] { return request.is_connection_closed(); }, ReadingCache::Clock::now() + options_.decodeBudget,
        std::static_pointer_cast<ReadingCache::Pending::element_type>(request.waited));
}

void LocalServer::addRoutes(http::Server &server) {
    companions::refuseStrangers(server, trust_);
    if (options_.logRequests || requestLog_.enabled()) {
        // Runs before the answer goes out, so a client that has its answer finds its line written.
        server.set_logger([this](const http::Request &request, const http::Response &response) {
            if (options_.logRequests) {
                // The path without its query: file names stay out of standard output.
                printOut(request.method + " " + request.path + " " + std::to_string(response.status));
            }
            const ordered_json line{{"method", request.method},
                                    {"path", request.path},
                                    {"query", queryJson(request)},
                                    {"status", response.status}};
            requestLog_.append(line.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
        });
    }

    server.Get("/instrument", guarded([this](const http::Request &request, http::Response &response) {
        const std::string path = filePathParam(request);
        const std::string repetition = request.has_param("repetition") ? request.get_param_value("repetition") : "";
        // The facts are copied, because the shared pointer returned by reading is a temporary that
        // lets go of the reading at the end of this statement.
        const AudioFacts facts = reading(request, path)->facts;
        // The classification uses the path and the repetition, not the audio, so a corrupted file
        // still gets an instrument, a category and a name, with status 200.
        const StemClassification stem = classifyStem(path, repetition);
        namespace key = local_server_key;
        answer(response, 200,
               ordered_json{{key::corrupted, facts.corrupted},
                            {key::info, infoJson(facts)},
                            {key::instrument, ordered_json::array({stem.instrument})},
                            {key::category, ordered_json::array({stem.category})},
                            {key::name, stem.name}});
    }), decodeWeigher(readings_));
    server.Get("/instrument_refresh", guarded([this](const http::Request &request, http::Response &response) {
        const std::string path = filePathParam(request);
        // The file is read for its facts alone; nothing is classified here. Without
        // instrument_name the answer carries an empty text in its one-item list, and
        // refreshedStemName gets the same empty text.
        const AudioFacts facts = reading(request, path)->facts;
        // The instrument the user chose goes back as /instrument gives it, and names the track.
        const std::string instrument = request.has_param("instrument_name") ? request.get_param_value("instrument_name") : "";
        namespace key = local_server_key;
        answer(response, 200,
               ordered_json{{key::corrupted, facts.corrupted},
                            {key::name, refreshedStemName(path, instrument)},
                            {key::info, infoJson(facts)},
                            {key::instrument, ordered_json::array({instrument})}});
    }), decodeWeigher(readings_));
    server.Get("/wave", guarded([this](const http::Request &request, http::Response &response) {
        const std::string path = filePathParam(request);
        const int points = intParam(request, "num_points");
        // Checked before reading is called, so a bad count doesn't start a decode in this handler.
        if (points < 1 || points > kMaxWavePoints) {
            throw BadRequest{400, "num_points must be between 1 and " + std::to_string(kMaxWavePoints)};
        }
        // The pointer is kept, unlike in /instrument, because the peaks are used in place and must
        // live until the answer text is written.
        const auto decoded = reading(request, path);
        // A reading can exist without peaks; the caller then gets the reason with 422 instead of
        // an empty wave.
        if (!decoded->peaks) {
            throw BadRequest{422, decoded->peakError};
        }
        response.status = 200;
        response.set_content(waveAnswer(peaksFromSummary(*decoded->peaks, points)), "application/json");
    }), decodeWeigher(readings_));

    // Pro Tools reads for the app. A failed /session_name still carries a null "message", so a
    // caller that looks only at that field sees "no session yet" and polls on.
    const auto readPtsl = [](http::Response &response, const std::function<ordered_json()> &read,
                             const ordered_json &empty) {
        const auto failed = [&](int status, const char *message) {
            // Starts from the endpoint's empty answer, so a failure keeps its usual fields:
            // /session_name sends {"message": null, "error": "..."}.
            ordered_json body = empty;
            body["error"] = message;
            answer(response, status, body);
        };
        // read() finishes before answer touches the response, so a failed read leaves nothing half
        // written. 503 stands for PtslUnavailable and 502 for PtslRefused; other exceptions go on
        // to guarded.
        try {
            answer(response, 200, read());
        } catch (const PtslUnavailable &error) {
            failed(503, error.what());
        } catch (const PtslRefused &error) {
            failed(502, error.what());
        }
    };
    server.Get("/session_name", guarded([this, readPtsl](const http::Request &, http::Response &response) {
        readPtsl(response, [this] { return ptsl_.sessionName(); }, ordered_json{{local_server_key::message, nullptr}});
    }));
    server.Get("/get_selected_tracks",
               guarded([this, readPtsl](const http::Request &, http::Response &response) {
                   readPtsl(response, [this] { return ptsl_.selectedTracks(); },
                            ordered_json::object());
               }));

    // An input action runs in its turn on the action queue; "ok" tells the caller it was carried out.
    const auto act = [this](http::Response &response, const std::function<void()> &action,
                            std::chrono::microseconds typing = {}) {
        // The actions passed in below capture their handler's locals by reference. run must
        // therefore be done with an action before it returns; one kept for later would read
        // variables that no longer exist. If run throws, "ok" is not sent.
        uiActions_.run(action, typing);
        answer(response, 200, ordered_json{{"status", "ok"}});
    };
    server.Post("/click_at", guarded([this, act](const http::Request &request, http::Response &response) {
        const json body = jsonBody(request);
        // Coordinates are read and checked before anything is queued, here and in the other mouse
        // endpoints, so a request with one bad member moves nothing.
        const int x = intMember(body, "x");
        const int y = intMember(body, "y");
        act(response, [&] { input_->click(x, y, {}); });
    }));
    server.Post("/drag", guarded([this, act](const http::Request &request, http::Response &response) {
        const json body = jsonBody(request);
        const int x1 = intMember(body, "x1");
        const int y1 = intMember(body, "y1");
        const int x2 = intMember(body, "x2");
        const int y2 = intMember(body, "y2");
        act(response, [&] { input_->drag(x1, y1, x2, y2); });
    }));
    server.Post("/click_with_modifiers", guarded([this, act](const http::Request &request, http::Response &response) {
        const json body = jsonBody(request);
        const int x = intMember(body, "x");
        const int y = intMember(body, "y");
        std::vector<std::string> modifiers;
        // An absent list means a plain click, but a present one must be valid. Order and repeats
        // are kept: ["option","alt"] arrives as ["alt","alt"].
        if (body.contains("modifiers")) {
            for (const std::string &given : textListMember(body, "modifiers")) {
                modifiers.push_back(modifierName(given));
            }
        }
        act(response, [&] { input_->click(x, y, modifiers); });
    }));
    server.Post("/key_press", guarded([this, act](const http::Request &request, http::Response &response) {
        const std::string key = checkedKey(textMember(jsonBody(request), "key"));
        act(response, [&] { input_->keyPress(key, 1); });
    }));
    server.Post("/multiple_key_press", guarded([this, act](const http::Request &request, http::Response &response) {
        const json body = jsonBody(request);
        const std::string key = checkedKey(textMember(body, "key"));
        // An absent count means one press; a null or text is refused, not replaced by the default.
        // Both 1 and 1000 are allowed.
        const int count = body.contains("count") ? intMember(body, "count") : 1;
        if (count < 1 || count > 1000) {
            throw BadRequest{400, "count must be between 1 and 1000"};
        }
        act(response, [&] { input_->keyPress(key, count); });
    }));
    server.Post("/type_text", guarded([this, act](const http::Request &request, http::Response &response) {
        const json body = jsonBody(request);
        const std::string text = textMember(body, "text");
        if (codePoints(text) > 10000) {
            throw BadRequest{400, "text is too long"};
        }
        double delay = 0.03;
        // The contains test is needed for more than the default: operator[] on a const json must
        // not be given a name that isn't there.
        if (body.contains("delay")) {
            if (!body["delay"].is_number() || body["delay"].get<double>() < 0 || body["delay"].get<double>() > 1) {
                throw BadRequest{400, "delay must be a number of seconds from 0 to 1"};
            }
            delay = body["delay"].get<double>();
        }
        const bool exact = body.contains("exact") ? boolMember(body, "exact") : true;
        // Every character is followed by its pause.
        const std::chrono::microseconds typing = typingTime(codePoints(text), delay);
        if (typing > kMaxActionTime) {
            throw BadRequest{400, "typing this text would take " + secondsText(typing) +
                                      " s; an input action may take at most " + secondsText(kMaxActionTime) + " s"};
        }
        // A caller that has gone, before or while it is typed, has nothing more typed for it.
        const ActionStop gone = [&request] { return request.is_connection_closed(); };
        act(
            response,
            [&] {
                // Tested when the action's turn comes, since the caller may have left while it was
                // queued; typeText gets the same test for the time during typing.
                if (!gone()) {
                    input_->typeText(text, delay, exact, gone);
                }
            },
            typing);
    }));

    // The import's track deletion, where it exists, removes only the placeholder track the import
    // created.
    const ordered_json done{{"status", "ok"}};
    server.Get("/set_strip", dawEndpoint(
                                 "/set_strip",
                                 [](const http::Request &request) {
                                     for (const char *name : {"x1", "x2", "x3", "x4"}) {
                                         intParam(request, name);
                                     }
                                 },
                                 done));
    server.Get("/createNewAudioTrack", dawEndpoint("/createNewAudioTrack", noForm, done));
    server.Get("/render_mixer", dawEndpoint("/render_mixer", noForm, done));
    // Success here is an empty "failed" list, not the status object the other DAW endpoints send.
    server.Post("/set_strip_buttons", dawEndpoint("/set_strip_buttons", setStripButtonsForm, ordered_json{{"failed", json::array()}}));
    server.Post("/import_audio_logic", dawEndpoint("/import_audio_logic", importAudioLogicForm, done));
    server.Post("/close_color_palette_and_delete_first_track",
                dawEndpoint("/close_color_palette_and_delete_first_track", noForm, done));
    server.Post("/rename_clips_logic", dawEndpoint("/rename_clips_logic", noForm, done));
    server.Post("/strip_silence_on_each_tracks_logic", dawEndpoint("/strip_silence_on_each_tracks_logic", stripSilenceForm, done));
    server.Post("/strip_silence_on_selected_tracks_logic",
                dawEndpoint("/strip_silence_on_selected_tracks_logic", stripSilenceForm, done));
}

int LocalServer::bind() {
    auto server = std::make_unique<http::Server>(options_.limits);
    // Handlers are in place before an address is taken. The server stays in a local variable until
    // the end, so a throw on the way leaves server_ empty, and serve() and stop() then do nothing.
    addRoutes(*server);
    const auto problem = [](const std::system_error &error) {
        return error.code() == std::errc::address_in_use ? std::string("the port is already in use")
                                                         : std::string(std::strerror(error.code().value()));
    };
    int port = options_.port;
    try {
        // A free port is turned into a real number first, inside the try, so a system_error from
        // the search is reported as a ListenError too.
        if (port == 0) {
            port = companions::freeLoopbackPort();
        }
        port_ = server->bind("127.0.0.1", port);
    } catch (const std::system_error &error) {
        throw ListenError("cannot listen on 127.0.0.1" +
                          (options_.port == 0 ? std::string() : ":" + std::to_string(options_.port)) + ": " +
                          problem(error));
    }
    try {
        server->bind("::1", port_);
    } catch (const std::system_error &error) {
        if (error.code() == std::errc::address_in_use) {
            // Another program on [::1] would answer the app's "localhost" in our place.
            throw ListenError("cannot listen on [::1]:" + std::to_string(port_) + ": " + problem(error));
        }
        printErr("note: serving 127.0.0.1 only; [::1]:" + std::to_string(port_) + ": " + problem(error));
    }
    // Only now, holding every address the app may reach: a token written before would go to
    // whichever program held the other one.
    try {
        trust_->issueToken(port_);
    } catch (const std::exception &error) {
        throw ListenError(std::string("cannot hand the app this run's token: ") + error.what());
    }
    server_ = std::move(server);
    return port_;
}

void LocalServer::serve() {
    if (server_) {
        server_->listen();
    }
}

// Can run twice: main passes it to the stop signal handling and the destructor calls it again.
// server_ is kept, not reset, because serve() may still be inside listen() on that object.
void LocalServer::stop() {
    if (server_) {
        server_->stop();
    }
}

} // namespace kavrin::localserver
