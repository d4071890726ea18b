/*
 * Simulates a PTSL host in memory: the open session, its tracks, memory locations and timeline
 * selection are JSON values that the command handlers read and change. A request enters through
 * handle, which finds the handler for its command, decodes the body, and turns a thrown
 * CommandError into an error document. Sessions that are not open wait in openableSessions_ under
 * their path, and opening, closing or creating one moves state between that map and the live
 * members. A bounce is split in two: exportMix checks the request and describes the file, and
 * writeGrowingFile produces it from that description.
 */
#include "sim_session.h"

#include "base/utils/bounded_json.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ptsl_sim {

namespace {

using ptsl::CommandId;

// A bounce holds at most this much, whatever the selection: a long session still prints quickly.
constexpr long kMaxBounceSeconds = 600;
// Without a selection to go by, a bounce is this long.
constexpr long kDefaultBounceSeconds = 2;

// Keys that describe the simulation and never appear in a track list answer.
const std::set<std::string> simOnlyTrackKeys = {"selected", "solo", "mute", "open", "clips",
                                                "source_file"};

// A missing key and a value of another type are refused alike, so handlers can use the result
// without a check of their own. An empty text passes; a caller that can't take one has to test for
// it.
std::string text(const Json &body, const char *key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) {
        throw CommandError{"PT_InvalidParameter", std::string("\"") + key + "\" must be text"};
    }
    return found->get<std::string>();
}

// The whole list is refused if one entry isn't text. An empty list is valid and gives an empty
// vector, which selectTracksByName takes as "deselect everything" and setTrackFlag as "change
// nothing".
std::vector<std::string> names(const Json &body, const char *key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_array()) {
        throw CommandError{"PT_InvalidParameter", std::string("\"") + key + "\" must be a list"};
    }
    std::vector<std::string> result;
    for (const Json &name : *found) {
        if (!name.is_string()) {
            throw CommandError{"PT_InvalidParameter", std::string("\"") + key + "\" holds a non-text"};
        }
        result.push_back(name.get<std::string>());
    }
    return result;
}

// Reads a real JSON boolean. A missing key, a null or a text such as "true" counts as false
// instead of raising an error.
bool flag(const Json &object, const char *key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The counterpart of flag for fields that carry the text "TB_True". A JSON true doesn't equal that
// text and so counts as false here; the two readers can't be swapped.
bool tbFlag(const Json &object, const char *key) {
    const auto found = object.find(key);
    return found != object.end() && *found == "TB_True";
}

// The number must be a JSON integer: 3 is accepted, while 3.0 and "3" are refused.
int memoryLocationNumber(const Json &body) {
    const auto found = body.find("number");
    if (found == body.end() || !found->is_number_integer()) {
        throw CommandError{"PT_InvalidParameter", "\"number\" must be an integer"};
    }
    return found->get<int>();
}

// ExportMix's enumerations as PTSL's schema spells them; nothing else is accepted.
const std::set<std::string> fileTypes = {"EM_WAV", "EM_AIFF", "EM_MP3"};
const std::set<std::string> fileDestinations = {"EM_FD_SessionFolder", "EM_FD_Directory"};
const std::set<std::string> exportFormats = {"EF_Mono", "EF_Interleaved", "EF_MultipleMono"};
const std::set<std::string> bitDepths = {"Bit16", "Bit24", "Bit32Float"};
// rateOf turns these texts into numbers by cutting off the first three characters, so each entry
// has to be "SR_" followed by digits alone.
const std::set<std::string> sampleRates = {"SR_44100", "SR_48000", "SR_88200",
                                           "SR_96000", "SR_176400", "SR_192000"};
const std::set<std::string> deliveryFormats = {"EM_DF_SingleFile", "EM_DF_FilePerMixSource"};
// These are the types a request may name at all. exportMix can still refuse one of them afterwards
// when the export settings list it under "refuse_source_types".
const std::set<std::string> sourceTypes = {"PhysicalOut", "Bus", "Output", "Renderer"};
const std::set<std::string> mp3BitRates = {"MP3EOCBRate_128kbps", "MP3EOCBRate_192kbps",
                                           "MP3EOCBRate_320kbps"};
const std::set<std::string> mp3Qualities = {"MP3EOQuality_Low", "MP3EOQuality_Highest"};
const std::set<std::string> triStates = {"TB_True", "TB_False"};

// Import's enumerations: only the texts the app's constants table sends are taken.
const std::set<std::string> importTypes = {"Audio"};
const std::set<std::string> audioOperations = {"AddAudio", "CopyAudio", "ConvertAudio"};
const std::set<std::string> importDestinations = {"MD_NewTrack"};
const std::set<std::string> importLocations = {"ML_SessionStart"};
const std::set<std::string> importLocationTypes = {"Start"};
const std::set<std::string> importLocationOptions = {"MinSecs"};

// Gives a null value for a missing key, so callers treat "absent" and "null" the same way. The
// null is static because the function returns a reference, which must outlive the call. For a key
// that exists, the reference points into `object` and lives only as long as that does.
const Json &member(const Json &object, const char *key) {
    static const Json missing;
    const auto found = object.find(key);
    return found == object.end() ? missing : *found;
}

// An enumeration value: one of `allowed`, or null where the schema lets it go unset.
void requireEnum(const Json &object, const char *key, const std::set<std::string> &allowed,
                 bool nullable = false) {
    const Json &value = member(object, key);
    // Since member returns null for a missing key, a nullable field may be left out as well as
    // sent as null. Without `nullable`, both cases fall through to the error below.
    if (nullable && value.is_null()) {
        return;
    }
    if (!value.is_string() || !allowed.contains(value.get<std::string>())) {
        throw CommandError{"PT_InvalidParameter",
                           std::string("\"") + key + "\" is not a valid value: " + value.dump()};
    }
}

// The returned reference points into `object`, so the request body must stay alive while the
// result is used. Calls can be nested, as exportMix does to reach the MP3 options.
const Json &requireObject(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (!value.is_object()) {
        throw CommandError{"PT_InvalidParameter", std::string("\"") + key + "\" must be an object"};
    }
    return value;
}

// 48000 for "SR_48000"; the session file's own value may be anything, and then it is 48000.
int rateOf(const std::string &rate) {
    // The lookup comes first so that std::stoi sees nothing but digits: "SR_96000" gives 96000,
    // while an empty or unknown text skips the conversion and gives 48000.
    return sampleRates.contains(rate) ? std::stoi(rate.substr(3)) : 48000;
}

// The selection's length in samples of the session's rate, its times read as sample counts; a
// selection that is empty or in another time format gives a short default, and a long one is cut.
long selectionSamples(const Json &selection, int sessionRate) {
    // Reads one end of the selection, or nothing if it isn't a plain sample count. A text such as
    // "1|1|000" holds characters other than digits and so gives nothing.
    const auto samples = [&](const char *key) -> std::optional<long> {
        const auto found = selection.find(key);
        if (found == selection.end() || !found->is_string()) {
            return std::nullopt;
        }
        const std::string value = found->get<std::string>();
        // The limit of 15 digits keeps the value within a 64-bit long, so std::stol doesn't throw
        // for a very long number. The empty text needs its own test, because all_of is true for an
        // empty range.
        if (value.empty() || value.size() > 15 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        return std::stol(value);
    };
    const auto in = samples("in_time");
    const auto out = samples("out_time");
    // A selection whose end is at or before its start has no length to print, so it takes the
    // default too. At 48000 that is 2 * 48000 = 96000 samples.
    if (!in || !out || *out <= *in) {
        return long(kDefaultBounceSeconds) * sessionRate;
    }
    // With in "48000" and out "144000" the length is 96000 samples. At a session rate of 48000 the
    // cap is 600 * 48000 = 28800000 samples.
    return std::min(*out - *in, kMaxBounceSeconds * sessionRate);
}

// Everything but AIFF and MP3 becomes ".wav". exportMix has checked the type against fileTypes by
// then, so the fallback stands for EM_WAV.
std::string extensionFor(const std::string &fileType) {
    return fileType == "EM_AIFF" ? ".aiff" : fileType == "EM_MP3" ? ".mp3" : ".wav";
}

} // namespace

namespace {

// Writes a file of exactly `bytes` zero bytes in `chunks` steps, with no audio header. It is used
// when the export settings fix a size, so the result need not be a readable sound file.
void writeBytes(const BounceWrite &write, long bytes, int chunks) {
    std::ofstream out(write.path, std::ios::binary | std::ios::trunc);
    long written = 0;
    for (int i = 0; i < chunks; ++i) {
        // The pause comes before each chunk except the first, so the file has content at once.
        // With growthMs 40 and 4 chunks there are three pauses of 10 ms, 30 ms in total.
        if (i > 0 && write.growthMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(write.growthMs / chunks));
        }
        // The last chunk takes what the integer division left over, so the total is exact: 10
        // bytes in 4 chunks are written as 2, 2, 2 and 4.
        const long size = i + 1 == chunks ? bytes - written : bytes / chunks;
        out << std::string(static_cast<std::size_t>(std::max(0L, size)), '\0');
        // Without the flush the stream could hold the data in its buffer, and someone watching the
        // file would not see it grow step by step.
        out.flush();
        written += size;
    }
}

// Builds the libsndfile format code from a container and an encoding. MP3 has its own fixed pair
// and ignores the bit depth. For WAV and AIFF, a depth other than Bit16 or Bit32Float becomes
// 24-bit, which also covers an unknown depth taken from the session.
int soundFileFormat(const BounceWrite &write) {
    if (write.fileType == "EM_MP3") {
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    const int container = write.fileType == "EM_AIFF" ? SF_FORMAT_AIFF : SF_FORMAT_WAV;
    const int encoding = write.bitDepth == "Bit16" ? SF_FORMAT_PCM_16
                         : write.bitDepth == "Bit32Float" ? SF_FORMAT_FLOAT
                                                          : SF_FORMAT_PCM_24;
    return container | encoding;
}

} // namespace

// Creates the file a bounce describes, blocking the calling thread through the pauses between
// chunks. With `bytes` set it writes plain zeros of that size; otherwise it writes a sine tone
// through libsndfile, the same sample on every channel. A file that can't be opened is reported on
// stderr and not to the caller.
void writeGrowingFile(const BounceWrite &write) {
    // At least one chunk is forced because the count is a divisor below, and a setting of 0 would
    // divide by zero.
    const int chunks = std::max(1, write.chunks);
    // This tests whether a size was given, not whether it is above zero: a size of 0 still takes
    // this path and leaves an empty file.
    if (write.bytes) {
        writeBytes(write, *write.bytes, chunks);
        return;
    }
    SF_INFO info{};
    info.samplerate = write.sampleRate;
    info.channels = write.channels;
    info.format = soundFileFormat(write);
    SNDFILE *file = sf_open(write.path.c_str(), SFM_WRITE, &info);
    // This also catches a format the installed libsndfile can't write, such as MP3 in a build
    // without MPEG support, not just a bad path. sf_strerror takes null here because there is no
    // handle to ask.
    if (file == nullptr) {
        std::fprintf(stderr, "ptsl-sim: can't write %s: %s\n", write.path.c_str(), sf_strerror(nullptr));
        return;
    }
    // An A at -30 dBFS: audible when played, never loud.
    constexpr double kAmplitude = 0.0316;
    constexpr double kFrequency = 440.0;
    // The phase advance per frame, in radians. It depends on the file's own rate, so the tone has
    // the same pitch at each sample rate.
    const double step = 2.0 * M_PI * kFrequency / write.sampleRate;
    long done = 0;
    std::vector<float> block;
    for (int i = 0; i < chunks; ++i) {
        if (i > 0 && write.growthMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(write.growthMs / chunks));
        }
        // As in writeBytes, the last chunk takes the remainder: 10 frames in 4 chunks are written
        // as 2, 2, 2 and 4.
        const long count = i + 1 == chunks ? write.frames - done : write.frames / chunks;
        // The block is interleaved, so it holds frames times channels values: 1000 stereo frames
        // need 2000 floats.
        block.assign(static_cast<std::size_t>(std::max(0L, count) * write.channels), 0.0f);
        for (long frame = 0; frame < count; ++frame) {
            // Counting from `done` instead of from zero keeps the sine continuous across chunks;
            // restarting it for each block could click at the joins.
            const auto sample = static_cast<float>(kAmplitude * std::sin(step * double(done + frame)));
            std::fill_n(block.begin() + frame * write.channels, write.channels, sample);
        }
        // This call counts frames, not single samples, so `count` must not be multiplied by the
        // channels.
        sf_writef_float(file, block.data(), count);
        // Pushes the chunk out to the file, so its size grows during the bounce and not just at
        // the end.
        sf_write_sync(file);
        done += count;
    }
    // Closing completes the file, including the header with its final length, and releases the
    // handle. Until then a reader may find a header that doesn't match the data.
    sf_close(file);
}

// Wraps a single error in the "errors" list that a failed command answers with. handle uses it for
// its own refusals as well as for those thrown by the handlers.
Json errorJsonFor(const CommandError &error) {
    Json entry = Json::object();
    entry["command_error_type"] = error.type;
    entry["command_error_message"] = error.message;
    entry["is_warning"] = false;
    Json document = Json::object();
    document["errors"] = Json::array({entry});
    return document;
}

// Builds the starting state from a JSON document in which each part may be left out; without
// "session" the simulation starts with no session open. A document of the wrong shape throws
// std::runtime_error here, since there is no request yet that could be answered with an error.
SimSession::SimSession(const Json &document) {
    load(document.value("session", Json()), document.value("tracks", Json::array()));
    memoryLocations_ = document.value("memory_locations", Json::array());
    timelineSelection_ = document.value("timeline_selection", Json::object());
    openableSessions_ = document.value("sessions", Json::object());
    if (!openableSessions_.is_object()) {
        throw std::runtime_error("\"sessions\" must map paths to sessions");
    }
    for (auto &[path, entry] : openableSessions_.items()) {
        if (!entry.is_object()) {
            throw std::runtime_error("the session at " + path + " must be an object");
        }
        // Stored as an opening would leave it, so the state shows every session alike.
        for (const char *key : {"tracks", "memory_locations"}) {
            if (!entry.contains(key)) {
                entry[key] = Json::array();
            }
        }
    }
    exportSettings_ = document.value("export_mix", Json::object());
    exports_ = Json::array();

    // Turns a member function into a handler. These lambdas, like the ones written out below,
    // capture `this`, so they keep calling this very object and must not be used after it is gone
    // or from a copy of it.
    const auto bind = [this](auto method) {
        return [this, method](const Json &body) { return (this->*method)(body); };
    };
    handlers_[CommandId::RegisterConnection] = bind(&SimSession::registerConnection);
    handlers_[CommandId::GetTrackList] = bind(&SimSession::getTrackList);
    handlers_[CommandId::SelectTracksByName] = bind(&SimSession::selectTracksByName);
    handlers_[CommandId::SelectAllClipsOnTrack] = bind(&SimSession::selectAllClipsOnTrack);
    handlers_[CommandId::RenameTargetTrack] = bind(&SimSession::renameTargetTrack);
    handlers_[CommandId::RenameTargetClip] = bind(&SimSession::renameTargetClip);
    handlers_[CommandId::Import] = bind(&SimSession::importAudio);
    handlers_[CommandId::OpenSession] = bind(&SimSession::openSession);
    handlers_[CommandId::CloseSession] = bind(&SimSession::closeSession);
    handlers_[CommandId::CreateMemoryLocation] = bind(&SimSession::createMemoryLocation);
    handlers_[CommandId::SelectMemoryLocation] = bind(&SimSession::selectMemoryLocation);
    handlers_[CommandId::ClearMemoryLocation] = bind(&SimSession::clearMemoryLocation);
    handlers_[CommandId::SetTimelineSelection] = bind(&SimSession::setTimelineSelection);
    handlers_[CommandId::GetTimelineSelection] = bind(&SimSession::getTimelineSelection);
    handlers_[CommandId::SetTrackMuteState] = [this](const Json &body) {
        return setTrackFlag(body, "mute");
    };
    handlers_[CommandId::SetTrackSoloState] = [this](const Json &body) {
        return setTrackFlag(body, "solo");
    };
    handlers_[CommandId::ExportMix] = bind(&SimSession::exportMix);
    handlers_[CommandId::SetTrackOpenState] = [this](const Json &body) {
        return setTrackFlag(body, "open");
    };

    // The session getters take no body.
    const auto getter = [this](auto read) {
        return [this, read](const Json &) {
            requireSession();
            return read().dump();
        };
    };
    handlers_[CommandId::GetSessionName] = getter([this] {
        return Json{{"session_name", session_.value("name", "")}};
    });
    handlers_[CommandId::GetSessionPath] = getter([this] {
        Json path = Json::object();
        path["path"] = session_.value("path", "");
        return Json{{"session_path", path}};
    });
    handlers_[CommandId::GetSessionSampleRate] = getter([this] {
        return Json{{"sample_rate", session_.value("sample_rate", "SR_48000")}};
    });
    handlers_[CommandId::GetSessionBitDepth] = getter([this] {
        return Json{{"current_setting", session_.value("bit_depth", "Bit24")}};
    });
}

// Replaces the open session and its tracks, both for the constructor and when a session is opened
// or created. A null session means none is open. Memory locations and the timeline selection are
// not touched, so callers set those themselves.
void SimSession::load(const Json &session, const Json &tracks) {
    if (!session.is_null() && !session.is_object()) {
        throw std::runtime_error("\"session\" must be an object or null");
    }
    if (!tracks.is_array()) {
        throw std::runtime_error("\"tracks\" must be a list");
    }
    session_ = session;
    tracks_ = Json::array();
    for (Json track : tracks) {
        if (!track.is_object() || !track.contains("name") || !track["name"].is_string()) {
            throw std::runtime_error("every track needs a text \"name\": " + track.dump());
        }
        // A track without a clip list gets one clip with the track's own name: {"name": "Kick"}
        // becomes a track with clips ["Kick"]. A list that is given, even an empty one, stays as
        // it is. The clip handlers can then count on the key being there.
        if (!track.contains("clips") && track.contains("name")) {
            track["clips"] = Json::array({track["name"]});
        }
        tracks_.push_back(std::move(track));
    }
    // The selected clips belonged to the tracks just replaced, so the selection goes with them.
    selectedClips_ = Json();
}

// Parses JSON from outside with a limit on nesting. Passing null for `tooDeep` is allowed when the
// caller doesn't need to tell excessive depth from other failures.
Json parseOutsideJson(const std::string &text, bool *tooDeep) {
    kavrin::ParsedJson outcome;
    Json value = kavrin::parseBoundedJson<Json>(&outcome, text);
    if (tooDeep != nullptr) {
        *tooDeep = outcome.tooDeep;
    }
    return value;
}

// Runs one command and always gives its outcome as an Answer: the body on success, the error
// document otherwise. The lookup and the decoding happen inside the try block, so an unknown
// command or a malformed body ends in the same error form as a refusal by a handler.
Answer SimSession::handle(CommandId command, const std::string &body) {
    const auto handler = handlers_.find(command);
    try {
        if (handler == handlers_.end()) {
            throw CommandError{"PT_UnsupportedCommand",
                               "ptsl-sim does not simulate " + ptsl::CommandId_Name(command)};
        }
        // An empty body counts as an empty object, so commands without parameters work; a handler
        // that needs a field then reports it as missing.
        Json decoded = Json::object();
        if (!body.empty()) {
            bool tooDeep = false;
            decoded = parseOutsideJson(body, &tooDeep);
            // Depth is tested before the general check so that the answer names the real reason
            // and the limit, not just "not a JSON object".
            if (tooDeep) {
                throw CommandError{"PT_InvalidParameter", "the request body nests deeper than " +
                                                              std::to_string(kavrin::maxJsonDepth) + " levels"};
            }
            if (decoded.is_discarded() || !decoded.is_object()) {
                throw CommandError{"PT_InvalidParameter", "the request body is not a JSON object"};
            }
        }
        // Clears what an earlier request may have left, so an answer can carry a bounce only if
        // this very request started one.
        pendingBounce_.reset();
        std::string answerBody = handler->second(decoded);
        // The exchange hands the bounce over and empties the member, so the same file isn't given
        // out a second time.
        return Answer{std::move(answerBody), {}, std::exchange(pendingBounce_, std::nullopt)};
    } catch (const CommandError &error) {
        return Answer{{}, errorJsonFor(error).dump(), std::nullopt};
    } catch (const std::exception &error) {
        // A request shaped in a way the simulation didn't foresee.
        return Answer{{}, errorJsonFor({"PT_InvalidParameter", error.what()}).dump(), std::nullopt};
    }
}

void SimSession::requireSession() const {
    if (session_.is_null()) {
        throw CommandError{"PT_NoOpenedSession", "No session is open"};
    }
}

// Compares names exactly, including upper and lower case. renameTargetTrack and importAudio use it
// to keep track names unique, which trackNamed relies on.
bool SimSession::hasTrackNamed(const std::string &name) const {
    return std::any_of(tracks_.begin(), tracks_.end(),
                       [&](const Json &track) { return track.value("name", "") == name; });
}

// Finds the first track of that name or throws, so callers need no null check. The reference
// points into tracks_ and is no longer valid once tracks are added or the list is replaced.
Json &SimSession::trackNamed(const std::string &name) {
    for (Json &track : tracks_) {
        if (track.value("name", "") == name) {
            return track;
        }
    }
    throw CommandError{"PT_NoTrackFound", "No track named " + name};
}

// Copies a track without the keys in simOnlyTrackKeys. getTrackList answers with these copies,
// while state shows the tracks in full.
Json SimSession::publicTrack(const Json &track) const {
    Json result = Json::object();
    for (const auto &[key, value] : track.items()) {
        if (!simOnlyTrackKeys.contains(key)) {
            result[key] = value;
        }
    }
    return result;
}

// Opening or closing a session doesn't reset the counter, so imports into different sessions of
// one simulation get different ids.
std::string SimSession::newTrackId() { return "sim-track-" + std::to_string(nextTrackId_++); }

// Works with no session open, because a client has to register before it can ask for one.
std::string SimSession::registerConnection(const Json &) {
    return Json{{"session_id", "sim-session-" + std::to_string(nextSessionId_++)}}.dump();
}

std::string SimSession::getTrackList(const Json &body) {
    requireSession();
    std::string filter = "All";
    bool inverted = false;
    const auto filters = body.find("track_filter_list");
    // Only the first filter of the list is used. With no filter given, all tracks are returned.
    if (filters != body.end() && filters->is_array() && !filters->empty()) {
        filter = filters->at(0).value("filter", "All");
        inverted = flag(filters->at(0), "is_inverted");
    }
    if (filter != "All" && filter != "Selected") {
        throw CommandError{"PT_InvalidParameter", "unknown track filter " + filter};
    }
    Json list = Json::array();
    for (const Json &track : tracks_) {
        const bool matches = filter == "All" || flag(track, "selected");
        // Comparing with `inverted` flips the choice: "Selected" inverted lists the tracks that
        // aren't selected, and "All" inverted gives an empty list.
        if (matches != inverted) {
            list.push_back(publicTrack(track));
        }
    }
    return Json{{"track_list", list}}.dump();
}

std::string SimSession::selectTracksByName(const Json &body) {
    requireSession();
    const std::vector<std::string> wanted = names(body, "track_names");
    // A first pass that exists for its exception: an unknown name stops the command before any
    // selection has changed.
    for (const std::string &name : wanted) {
        trackNamed(name);
    }
    // Each track is set, not just the named ones, so the new selection replaces the old one.
    for (Json &track : tracks_) {
        const std::string name = track.value("name", "");
        track["selected"] = std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    }
    return "{}";
}

std::string SimSession::selectAllClipsOnTrack(const Json &body) {
    requireSession();
    // Keeps a copy of the track's clip names. A later rename of a clip or track doesn't change
    // what is recorded here.
    selectedClips_ = trackNamed(text(body, "track_name")).value("clips", Json::array());
    return "";
}

std::string SimSession::renameTargetTrack(const Json &body) {
    requireSession();
    const std::string current = text(body, "current_name");
    const std::string wanted = text(body, "new_name");
    Json &track = trackNamed(current);
    // Renaming a track to the name it already has is allowed; without the first test it would
    // collide with itself.
    if (current != wanted && hasTrackNamed(wanted)) {
        throw CommandError{"PT_InvalidParameter", "A track named " + wanted + " already exists"};
    }
    track["name"] = wanted;
    // Tracks refer to their folder by name, so renaming a folder has to be carried over to its
    // children or they would point at a name that no longer exists.
    for (Json &other : tracks_) {
        if (other.value("parent_folder_name", "") == current) {
            other["parent_folder_name"] = wanted;
        }
    }
    return "";
}

// Renames the first clip that matches, in track order, and stops there. A clip of the same name
// further on keeps its name.
std::string SimSession::renameTargetClip(const Json &body) {
    requireSession();
    const std::string clip = text(body, "clip_name");
    const std::string wanted = text(body, "new_name");
    for (Json &track : tracks_) {
        for (Json &name : track["clips"]) {
            if (name == clip) {
                name = wanted;
                return "";
            }
        }
    }
    throw CommandError{"PT_NoClipsFound", "No clip named " + clip};
}

// Adds one audio track per file, in the order of the list. All checks, including that each file
// exists, come before the first change, so a refused import leaves the tracks as they were.
std::string SimSession::importAudio(const Json &body) {
    requireSession();
    const auto audio = body.find("audio_data");
    if (audio == body.end() || !audio->is_object()) {
        throw CommandError{"PT_InvalidParameter", "\"audio_data\" must be an object"};
    }
    const std::vector<std::string> files = names(*audio, "file_list");
    requireEnum(body, "import_type", importTypes);
    requireEnum(*audio, "audio_operations", audioOperations);
    requireEnum(*audio, "destination", importDestinations);
    requireEnum(*audio, "location", importLocations);
    const Json &locationData = requireObject(*audio, "location_data");
    requireEnum(locationData, "location_type", importLocationTypes);
    requireEnum(locationData, "location_options", importLocationOptions);
    const std::string operation = audio->value("audio_operations", "");
    for (const std::string &file : files) {
        if (!std::filesystem::exists(file)) {
            throw CommandError{"PT_FileNotFound", "File not found: " + file};
        }
    }
    // New tracks come behind the last selected track and become the selection. They join that
    // track's folder, or the track itself when it is a routing folder.
    auto insertAt = tracks_.end();
    std::string parent;
    for (auto it = tracks_.begin(); it != tracks_.end(); ++it) {
        if (flag(*it, "selected")) {
            insertAt = it + 1;
            parent = it->value("type", "") == "TT_RoutingFolder" ? it->value("name", "")
                                                                 : it->value("parent_folder_name", "");
        }
    }
    // From here on the place is an index: with the third of five tracks selected last it is 3, so
    // the new tracks follow that one. With nothing selected it is the size of the list, and they
    // go to the end.
    const auto offset = insertAt - tracks_.begin();
    for (Json &track : tracks_) {
        track["selected"] = false;
    }
    Json created = Json::array();
    for (const std::string &file : files) {
        std::string name = std::filesystem::path(file).stem().string();
        // Only a converting import replaces these characters, so a file called "What?.wav" gives
        // "What_" with ConvertAudio and "What?" with the other two operations.
        if (operation == "ConvertAudio") {
            std::replace_if(name.begin(), name.end(),
                            [](char c) { return c == '"' || c == '?' || c == '/'; }, '_');
        }
        // The clip keeps the file's (cleaned) name; only the track is numbered to be unique.
        const std::string clip = name;
        std::string unique = name;
        // Counts up until the name is free: if "Kick" and "Kick.1" exist, the new track becomes
        // "Kick.2". The tracks in `created` are checked as well, because they aren't in tracks_
        // yet and two files from different folders can share a name.
        for (int n = 1; hasTrackNamed(unique) ||
                        std::any_of(created.begin(), created.end(),
                                    [&](const Json &t) { return t["name"] == unique; });
             ++n) {
            unique = name + "." + std::to_string(n);
        }
        Json track = Json::object();
        track["id"] = newTrackId();
        track["name"] = unique;
        track["type"] = "TT_Audio";
        track["color"] = "#ff7f7f7f";
        track["parent_folder_name"] = parent;
        track["track_attributes"] = Json{{"is_inactive", "None"}, {"is_hidden", "None"}, {"is_online", false}};
        track["selected"] = true;
        track["clips"] = Json::array({clip});
        track["source_file"] = file;
        created.push_back(std::move(track));
    }
    tracks_.insert(tracks_.begin() + offset, created.begin(), created.end());
    return "";
}

// Empty when no session is open and also when the open one has no path. Callers use the empty text
// as "can't be stored or looked up".
std::string SimSession::openPath() const {
    return session_.is_object() ? session_.value("path", std::string()) : std::string();
}

// Bundles the live state in the same form as an entry of openableSessions_, so that openSession
// can read it back. A part added to the session has to be added here and restored there, or it is
// lost when sessions are switched.
Json SimSession::storedSession() const {
    Json stored = Json::object();
    stored["session"] = session_;
    stored["tracks"] = tracks_;
    stored["memory_locations"] = memoryLocations_;
    stored["timeline_selection"] = timelineSelection_;
    return stored;
}

// Overwrites the stored entry with the live state. A session without a path has no key to be
// stored under and is skipped.
void SimSession::storeOpenSession() {
    const std::string path = openPath();
    if (!path.empty()) {
        openableSessions_[path] = storedSession();
    }
}

void SimSession::unload() {
    session_ = Json();
    tracks_ = Json::array();
    memoryLocations_ = Json::array();
    selectedMemoryLocation_ = Json();
    selectedClips_ = Json();
}

std::string SimSession::openSession(const Json &body) {
    const std::string path = text(body, "session_path");
    // The second test allows the open session to be opened again even if it was never stored, as
    // with a newly created one. storeOpenSession then adds its entry before the lookup below.
    if (!openableSessions_.contains(path) && path != openPath()) {
        throw CommandError{"PT_FileNotFound", "No session at " + path};
    }
    // Like recent Pro Tools versions, opening replaces a session that is still open; what it
    // held stays with it for the next opening.
    storeOpenSession();
    const Json entry = openableSessions_[path];
    load(entry.value("session", Json()), entry.value("tracks", Json::array()));
    memoryLocations_ = entry.value("memory_locations", Json::array());
    timelineSelection_ = entry.value("timeline_selection", Json::object());
    selectedMemoryLocation_ = Json();
    if (session_.is_null()) {
        session_ = Json::object();
    }
    // Set from the request, so the session's path equals the key it is stored under, whatever the
    // entry itself says.
    session_["path"] = path;
    if (!session_.contains("name")) {
        session_["name"] = std::filesystem::path(path).stem().string();
    }
    return "";
}

// Plays what a person would do in the program, outside any request. It calls the handlers directly
// and not through handle, so their errors reach the caller as exceptions. One action is carried
// out per call: "open" is looked at first, then "close", then "new".
void SimSession::applyUserAction(const Json &action) {
    if (action.contains("open") && action["open"].is_string()) {
        const std::string path = action["open"].get<std::string>();
        // A user can open a session the simulation hasn't heard of. An empty entry is added first,
        // since openSession would refuse the path otherwise.
        if (!openableSessions_.contains(path)) {
            openableSessions_[path] = Json::object();
        }
        openSession(Json{{"session_path", path}});
        return;
    }
    if (action.contains("close") && action["close"].is_object()) {
        // closeSession throws when nothing is open; for a user action that case simply does
        // nothing.
        if (!session_.is_null()) {
            closeSession(Json{{"save_on_close", action["close"].value("save", false)}});
        }
        return;
    }
    if (action.contains("new") && action["new"].is_object()) {
        // The open session has to be stored before load replaces it, or its changes would be lost.
        storeOpenSession();
        Json session = action["new"];
        if (!session.contains("path")) {
            session["path"] = untitledSessionPath();
            if (writeNewSessionFiles_) {
                const std::filesystem::path file = session["path"].get<std::string>();
                std::error_code ignored;
                std::filesystem::create_directories(file.parent_path(), ignored);
                // Opening for append creates the file if it is absent and leaves the content of an
                // existing one alone. The stream is closed again at once.
                std::ofstream(file, std::ios::app);
            }
        }
        if (!session.contains("name") && session["path"].is_string()) {
            session["name"] = std::filesystem::path(session["path"].get<std::string>()).stem().string();
        }
        load(session, Json::array());
        memoryLocations_ = Json::array();
        timelineSelection_ = Json::object();
        selectedMemoryLocation_ = Json();
    }
}

// Tries "Untitled/Untitled.ptx", then "Untitled 2/Untitled 2.ptx" and so on below
// newSessionsFolder_. A path is free when no stored session uses it and the open one doesn't
// either; files on disk aren't consulted.
std::string SimSession::untitledSessionPath() const {
    for (int number = 1;; ++number) {
        const std::string name = number == 1 ? "Untitled" : "Untitled " + std::to_string(number);
        const std::string path = (std::filesystem::path(newSessionsFolder_) / name / (name + ".ptx")).string();
        if (!openableSessions_.contains(path) && path != openPath()) {
            return path;
        }
    }
}

std::string SimSession::closeSession(const Json &body) {
    requireSession();
    // Unsaved, the session keeps what it held when it was last stored.
    if (flag(body, "save_on_close")) {
        storeOpenSession();
    }
    unload();
    return "";
}

std::string SimSession::createMemoryLocation(const Json &body) {
    requireSession();
    const int number = memoryLocationNumber(body);
    // Numbers identify memory locations, so they must stay unique. A location without a number
    // reads as -1 here.
    for (const Json &location : memoryLocations_) {
        if (location.value("number", -1) == number) {
            throw CommandError{"PT_InvalidParameter",
                               "Memory location number " + std::to_string(number) +
                                   " is already used"};
        }
    }
    // The request body is kept whole, so its other fields show up unchanged in the state.
    memoryLocations_.push_back(body);
    return "";
}

std::string SimSession::selectMemoryLocation(const Json &body) {
    requireSession();
    const int number = memoryLocationNumber(body);
    for (const Json &location : memoryLocations_) {
        if (location.value("number", -1) == number) {
            selectedMemoryLocation_ = number;
            return "";
        }
    }
    throw CommandError{"PT_InvalidParameter",
                       "No memory location number " + std::to_string(number)};
}

std::string SimSession::clearMemoryLocation(const Json &body) {
    requireSession();
    const auto list = body.find("location_list");
    if (list == body.end() || !list->is_array()) {
        throw CommandError{"PT_InvalidParameter", "\"location_list\" must be a list"};
    }
    // Builds the list of what stays instead of erasing during the loop. Numbers in the request
    // that match no location are ignored.
    Json kept = Json::array();
    for (const Json &location : memoryLocations_) {
        if (std::find(list->begin(), list->end(), location.value("number", Json())) == list->end()) {
            kept.push_back(location);
        }
    }
    memoryLocations_ = std::move(kept);
    return "";
}

std::string SimSession::setTimelineSelection(const Json &body) {
    requireSession();
    // Both flags are checked before anything is stored, so a bad value leaves the previous
    // selection in place. Leaving a flag out is allowed and counts as off.
    for (const char *key : {"pre_roll_enabled", "post_roll_enabled"}) {
        const auto found = body.find(key);
        if (found != body.end() && *found != "TB_True" && *found != "TB_False") {
            throw CommandError{"PT_InvalidParameter", std::string("\"") + key + "\" must be TB_True or TB_False"};
        }
    }
    // The new selection replaces the old one completely; fields not sent this time are gone. The
    // two flags arrive as "TB_True" or "TB_False" but are stored as booleans, and
    // getTimelineSelection answers with them in that form.
    timelineSelection_ = body;
    timelineSelection_["pre_roll_enabled"] = tbFlag(body, "pre_roll_enabled");
    timelineSelection_["post_roll_enabled"] = tbFlag(body, "post_roll_enabled");
    return "";
}

std::string SimSession::getTimelineSelection(const Json &) {
    requireSession();
    return timelineSelection_.dump();
}

// Shared by the mute, solo and open commands, which differ only in the key they set. The names are
// all looked up once before the first change, so an unknown one leaves every track untouched.
std::string SimSession::setTrackFlag(const Json &body, const char *flagName) {
    requireSession();
    const std::vector<std::string> wanted = names(body, "track_names");
    const auto enabled = body.find("enabled");
    if (enabled == body.end() || !enabled->is_boolean()) {
        throw CommandError{"PT_InvalidParameter", "\"enabled\" must be a bool"};
    }
    for (const std::string &name : wanted) {
        trackNamed(name);
    }
    for (const std::string &name : wanted) {
        trackNamed(name)[flagName] = enabled->get<bool>();
    }
    return "";
}

// Checks an export request in full, then leaves a BounceWrite in pendingBounce_ for handle to pass
// on. No audio is written here, though the target folder is created. Because the checks come
// first, a refused request creates no folder and no entry in the exports.
std::string SimSession::exportMix(const Json &body) {
    requireSession();
    const std::string fileName = text(body, "file_name");
    // The name is joined to the folder below, so it must be a single path component; a slash or
    // ".." would lead to a different folder.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos) {
        throw CommandError{"PT_InvalidParameter", "\"file_name\" is not a file name: " + fileName};
    }
    requireEnum(body, "file_type", fileTypes);
    const Json &location = requireObject(body, "location_info");
    requireEnum(location, "file_destination", fileDestinations);
    requireEnum(location, "import_after_bounce", triStates);
    const Json &audio = requireObject(body, "audio_info");
    requireEnum(audio, "export_format", exportFormats);
    requireEnum(audio, "bit_depth", bitDepths, true);
    requireEnum(audio, "sample_rate", sampleRates, true);
    requireEnum(audio, "pad_to_frame_boundary", triStates);
    requireEnum(audio, "delivery_format", deliveryFormats);
    requireEnum(requireObject(body, "video_info"), "include_video", triStates);
    requireEnum(body, "offline_bounce", triStates);
    if (body.contains("audio_encoding_options")) {
        const Json &mp3 = requireObject(requireObject(body, "audio_encoding_options"),
                                        "encoding_options_mp3");
        requireEnum(mp3, "bit_rate", mp3BitRates);
        requireEnum(mp3, "quality", mp3Qualities);
    }
    const Json &sources = member(body, "mix_source_list");
    if (!sources.is_array() || sources.empty()) {
        throw CommandError{"PT_InvalidParameter", "\"mix_source_list\" must be a non-empty list"};
    }
    const Json refused = exportSettings_.value("refuse_source_types", Json::array());
    for (const Json &source : sources) {
        if (!source.is_object()) {
            throw CommandError{"PT_InvalidParameter", "a mix source must be an object"};
        }
        requireEnum(source, "source_type", sourceTypes);
        // Called for its check alone: the name is read as text further down, in the refusal
        // message.
        text(source, "name");
        for (const Json &type : refused) {
            if (type == source["source_type"]) {
                throw CommandError{"PT_InvalidParameter",
                                   "no " + source["source_type"].get<std::string>() + " named " +
                                       source["name"].get<std::string>()};
            }
        }
    }

    std::filesystem::path folder;
    // The session folder is the one that holds the session file: a session at "/a/Song/Song.ptx"
    // bounces into "/a/Song/Bounced Files".
    if (location["file_destination"] == "EM_FD_SessionFolder") {
        folder = std::filesystem::path(session_.value("path", "")).parent_path() / "Bounced Files";
    } else {
        folder = text(location, "directory");
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string file = (folder / (fileName + extensionFor(body["file_type"].get<std::string>()))).string();

    const bool offline = body["offline_bounce"] == "TB_True";
    BounceWrite write;
    write.path = file;
    write.fileType = body["file_type"].get<std::string>();
    // A null depth or rate is the session's own.
    const auto chosen = [&](const char *key, const char *fallback) {
        const Json &value = audio.contains(key) && audio[key].is_string() ? audio[key] : session_.value(key, Json());
        return value.is_string() ? value.get<std::string>() : std::string(fallback);
    };
    write.bitDepth = chosen("bit_depth", "Bit24");
    const int sessionRate = rateOf(session_.contains("sample_rate") && session_["sample_rate"].is_string()
                                       ? session_["sample_rate"].get<std::string>()
                                       : std::string());
    write.sampleRate = rateOf(chosen("sample_rate", "SR_48000"));
    // Interleaved and multiple mono both become one two-channel file.
    write.channels = audio["export_format"] == "EF_Mono" ? 1 : 2;
    // Converts the length from the session's rate to the file's, so the duration stays the same:
    // 96000 samples at 48000 exported at 96000 become 96000 * 96000 / 48000 = 192000 frames, still
    // two seconds. Multiplying before dividing keeps the integer division from dropping the ratio.
    write.frames = selectionSamples(timelineSelection_, sessionRate) * write.sampleRate / sessionRate;
    // The key's presence decides, because a set `bytes` makes writeGrowingFile skip the audio
    // path, even when it is 0.
    if (exportSettings_.contains("bytes")) {
        write.bytes = exportSettings_.value("bytes", 0L);
    }
    write.chunks = exportSettings_.value("chunks", 4);
    write.growthMs = exportSettings_.value(offline ? "offline_ms" : "real_time_ms", 40);
    // Only "at_start" turns this off; a missing setting or another text means the answer waits for
    // the file.
    write.answerAfterWrite = exportSettings_.value("answer", std::string("after_write")) != "at_start";
    pendingBounce_ = write;

    // The export is recorded when the request is accepted, before its file has been written. Of
    // several mix sources, the first is the one noted.
    Json record = Json::object();
    record["file"] = file;
    record["offline"] = offline;
    record["source_type"] = sources[0]["source_type"];
    record["source_name"] = sources[0]["name"];
    exports_.push_back(record);
    return "";
}

// Gives a full copy of the simulation's state for inspection, including the track keys that
// getTrackList leaves out. Changing the result has no effect on the simulation.
Json SimSession::state() const {
    Json state = Json::object();
    state["session"] = session_;
    state["tracks"] = tracks_;
    state["memory_locations"] = memoryLocations_;
    state["selected_memory_location"] = selectedMemoryLocation_;
    state["timeline_selection"] = timelineSelection_;
    state["selected_clips"] = selectedClips_;
    state["exports"] = exports_;
    Json sessions = Json::object();
    for (const auto &[path, entry] : openableSessions_.items()) {
        sessions[path] = entry;
        sessions[path]["open"] = false;
    }
    // The stored entry of the open session may be out of date or absent, so the live state takes
    // its place in the copy. The map itself isn't updated, and closing without saving can still
    // fall back to the older entry.
    if (const std::string path = openPath(); !path.empty()) {
        sessions[path] = storedSession();
        sessions[path]["open"] = true;
    }
    state["sessions"] = sessions;
    return state;
}

} // namespace ptsl_sim
