#include "sim_session.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace ptsl_sim {

namespace {

using ptsl::CommandId;

// Keys that describe the simulation and never appear in a track list answer.
const std::set<std::string> simOnlyTrackKeys = {"selected", "solo", "mute", "open", "clips",
                                                "source_file"};

std::string text(const Json &body, const char *key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) {
        throw CommandError{"PT_InvalidParameter", std::string("\"") + key + "\" must be text"};
    }
    return found->get<std::string>();
}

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

bool flag(const Json &object, const char *key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool tbFlag(const Json &object, const char *key) {
    const auto found = object.find(key);
    return found != object.end() && *found == "TB_True";
}

int memoryLocationNumber(const Json &body) {
    const auto found = body.find("number");
    if (found == body.end() || !found->is_number_integer()) {
        throw CommandError{"PT_InvalidParameter", "\"number\" must be an integer"};
    }
    return found->get<int>();
}

} // namespace

Json errorJsonFor(const CommandError &error) {
    Json entry = Json::object();
    entry["command_error_type"] = error.type;
    entry["command_error_message"] = error.message;
    entry["is_warning"] = false;
    Json document = Json::object();
    document["errors"] = Json::array({entry});
    return document;
}

SimSession::SimSession(const Json &document) {
    load(document.value("session", Json()), document.value("tracks", Json::array()));
    memoryLocations_ = document.value("memory_locations", Json::array());
    timelineSelection_ = document.value("timeline_selection", Json::object());
    openableSessions_ = document.value("sessions", Json::object());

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
        if (!track.contains("clips") && track.contains("name")) {
            track["clips"] = Json::array({track["name"]});
        }
        tracks_.push_back(std::move(track));
    }
    selectedClips_ = Json();
}

Answer SimSession::handle(CommandId command, const std::string &body) {
    const auto handler = handlers_.find(command);
    try {
        if (handler == handlers_.end()) {
            throw CommandError{"PT_UnsupportedCommand",
                               "ptsl-sim does not simulate " + ptsl::CommandId_Name(command)};
        }
        Json decoded = Json::object();
        if (!body.empty()) {
            decoded = Json::parse(body, nullptr, false);
            if (decoded.is_discarded() || !decoded.is_object()) {
                throw CommandError{"PT_InvalidParameter", "the request body is not a JSON object"};
            }
        }
        return Answer{handler->second(decoded), {}};
    } catch (const CommandError &error) {
        return Answer{{}, errorJsonFor(error).dump()};
    } catch (const std::exception &error) {
        // A request shaped in a way the simulation didn't foresee.
        return Answer{{}, errorJsonFor({"PT_InvalidParameter", error.what()}).dump()};
    }
}

void SimSession::requireSession() const {
    if (session_.is_null()) {
        throw CommandError{"PT_NoOpenedSession", "No session is open"};
    }
}

bool SimSession::hasTrackNamed(const std::string &name) const {
    return std::any_of(tracks_.begin(), tracks_.end(),
                       [&](const Json &track) { return track.value("name", "") == name; });
}

Json &SimSession::trackNamed(const std::string &name) {
    for (Json &track : tracks_) {
        if (track.value("name", "") == name) {
            return track;
        }
    }
    throw CommandError{"PT_NoTrackFound", "No track named " + name};
}

Json SimSession::publicTrack(const Json &track) const {
    Json result = Json::object();
    for (const auto &[key, value] : track.items()) {
        if (!simOnlyTrackKeys.contains(key)) {
            result[key] = value;
        }
    }
    return result;
}

std::string SimSession::newTrackId() { return "sim-track-" + std::to_string(nextTrackId_++); }

std::string SimSession::registerConnection(const Json &) {
    return Json{{"session_id", "sim-session-" + std::to_string(nextSessionId_++)}}.dump();
}

std::string SimSession::getTrackList(const Json &body) {
    requireSession();
    std::string filter = "All";
    bool inverted = false;
    const auto filters = body.find("track_filter_list");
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
        if (matches != inverted) {
            list.push_back(publicTrack(track));
        }
    }
    return Json{{"track_list", list}}.dump();
}

std::string SimSession::selectTracksByName(const Json &body) {
    requireSession();
    const std::vector<std::string> wanted = names(body, "track_names");
    for (const std::string &name : wanted) {
        trackNamed(name);
    }
    for (Json &track : tracks_) {
        const std::string name = track.value("name", "");
        track["selected"] = std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    }
    return "{}";
}

std::string SimSession::selectAllClipsOnTrack(const Json &body) {
    requireSession();
    selectedClips_ = trackNamed(text(body, "track_name")).value("clips", Json::array());
    return "";
}

std::string SimSession::renameTargetTrack(const Json &body) {
    requireSession();
    const std::string current = text(body, "current_name");
    const std::string wanted = text(body, "new_name");
    Json &track = trackNamed(current);
    if (current != wanted && hasTrackNamed(wanted)) {
        throw CommandError{"PT_InvalidParameter", "A track named " + wanted + " already exists"};
    }
    track["name"] = wanted;
    for (Json &other : tracks_) {
        if (other.value("parent_folder_name", "") == current) {
            other["parent_folder_name"] = wanted;
        }
    }
    return "";
}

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

std::string SimSession::importAudio(const Json &body) {
    requireSession();
    const auto audio = body.find("audio_data");
    if (audio == body.end() || !audio->is_object()) {
        throw CommandError{"PT_InvalidParameter", "\"audio_data\" must be an object"};
    }
    const std::vector<std::string> files = names(*audio, "file_list");
    const std::string operation = audio->value("audio_operations", "");
    for (const std::string &file : files) {
        if (!std::filesystem::exists(file)) {
            throw CommandError{"PT_FileNotFound", "File not found: " + file};
        }
    }
    // New tracks come behind the last selected track and become the selection.
    auto insertAt = tracks_.end();
    for (auto it = tracks_.begin(); it != tracks_.end(); ++it) {
        if (flag(*it, "selected")) {
            insertAt = it + 1;
        }
    }
    const auto offset = insertAt - tracks_.begin();
    for (Json &track : tracks_) {
        track["selected"] = false;
    }
    Json created = Json::array();
    for (const std::string &file : files) {
        std::string name = std::filesystem::path(file).stem().string();
        if (operation == "ConvertAudio") {
            std::replace_if(name.begin(), name.end(),
                            [](char c) { return c == '"' || c == '?' || c == '/'; }, '_');
        }
        std::string unique = name;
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
        track["parent_folder_name"] = "";
        track["track_attributes"] = Json{{"is_inactive", "None"}, {"is_hidden", "None"}, {"is_online", false}};
        track["selected"] = true;
        track["clips"] = Json::array({unique});
        track["source_file"] = file;
        created.push_back(std::move(track));
    }
    tracks_.insert(tracks_.begin() + offset, created.begin(), created.end());
    return "";
}

std::string SimSession::openSession(const Json &body) {
    const std::string path = text(body, "session_path");
    // Like recent Pro Tools versions, opening replaces a session that is still open.
    const auto found = openableSessions_.find(path);
    if (found == openableSessions_.end()) {
        throw CommandError{"PT_FileNotFound", "No session at " + path};
    }
    load(found->value("session", Json()), found->value("tracks", Json::array()));
    if (session_.is_null()) {
        session_ = Json::object();
    }
    session_["path"] = path;
    return "";
}

std::string SimSession::closeSession(const Json &) {
    requireSession();
    session_ = Json();
    tracks_ = Json::array();
    return "";
}

std::string SimSession::createMemoryLocation(const Json &body) {
    requireSession();
    const int number = memoryLocationNumber(body);
    for (const Json &location : memoryLocations_) {
        if (location.value("number", -1) == number) {
            throw CommandError{"PT_InvalidParameter",
                               "Memory location number " + std::to_string(number) +
                                   " is already used"};
        }
    }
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
    for (const char *key : {"pre_roll_enabled", "post_roll_enabled"}) {
        const auto found = body.find(key);
        if (found != body.end() && *found != "TB_True" && *found != "TB_False") {
            throw CommandError{"PT_InvalidParameter", std::string("\"") + key + "\" must be TB_True or TB_False"};
        }
    }
    timelineSelection_ = body;
    timelineSelection_["pre_roll_enabled"] = tbFlag(body, "pre_roll_enabled");
    timelineSelection_["post_roll_enabled"] = tbFlag(body, "post_roll_enabled");
    return "";
}

std::string SimSession::getTimelineSelection(const Json &) {
    requireSession();
    return timelineSelection_.dump();
}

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

Json SimSession::state() const {
    Json state = Json::object();
    state["session"] = session_;
    state["tracks"] = tracks_;
    state["memory_locations"] = memoryLocations_;
    state["selected_memory_location"] = selectedMemoryLocation_;
    state["timeline_selection"] = timelineSelection_;
    state["selected_clips"] = selectedClips_;
    return state;
}

} // namespace ptsl_sim
