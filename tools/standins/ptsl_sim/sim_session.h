#pragma once

#include "ptsl/ptsl.pb.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ptsl_sim {

using Json = nlohmann::ordered_json;

// A refusal in Pro Tools' own terms; it goes back as the answer's error JSON.
struct CommandError {
    std::string type;
    std::string message;
};

// A bounce file the server writes after answering or before it, in `chunks` steps spread over
// `growthMs`: an audio file of the requested type, rate, depth and channels holding `frames` of a
// quiet tone, or, when `bytes` is set, that many bytes of nothing that is audio.
struct BounceWrite {
    std::string path;
    std::string fileType = "EM_WAV";
    std::string bitDepth = "Bit24";
    int sampleRate = 48000;
    int channels = 2;
    long frames = 0;
    std::optional<long> bytes;
    int chunks = 1;
    int growthMs = 0;
    bool answerAfterWrite = true;
};

void writeGrowingFile(const BounceWrite &write);

// What one command answers.
struct Answer {
    std::string body;
    std::string errorJson;
    std::optional<BounceWrite> bounce;
};

Json errorJsonFor(const CommandError &error);

// Every JSON from outside (request bodies, the session file, scripted error texts) is parsed
// here: nested deeper than kavrin::maxJsonDepth, or not JSON, it comes back discarded, and
// `tooDeep` says which.
Json parseOutsideJson(const std::string &text, bool *tooDeep = nullptr);

// The simulated Pro Tools: an open session (or none), its tracks in order with their selection,
// solo, mute and folder state and their clips, memory locations and the timeline selection.
// Every other session it knows (the openable ones of the document, and each one that was open
// before) is kept by path with its tracks, memory locations and timeline selection, so opening it
// again brings back what it held. Not thread-safe: the server serialises access.
class SimSession {
public:
    // The document of the --session file (see main.cpp for its shape).
    explicit SimSession(const Json &document);

    // Carries out one command; a CommandError thrown inside becomes the answer's error JSON.
    Answer handle(ptsl::CommandId command, const std::string &body);

    // The whole state, sim-only keys included, for the --state file. "sessions" holds every
    // session by path, the open one as it stands now and marked "open".
    Json state() const;

    // The open session's path; empty when none is open.
    std::string openPath() const;

    // What the user does in Pro Tools itself (the --inbox lines): {"open": path},
    // {"new": {session}} or {"close": {"save": bool}}. Anything else is ignored. A new session
    // without a path is "Untitled", "Untitled 2"... in the new sessions' folder.
    void applyUserAction(const Json &action);

    // Where a new session without a path goes ("<folder>/<name>/<name>.ptx"); with `writeFiles`
    // its session file is made there, as Pro Tools would, so it can be opened again by hand.
    void setNewSessionsFolder(std::string folder, bool writeFiles) {
        newSessionsFolder_ = std::move(folder);
        writeNewSessionFiles_ = writeFiles;
    }

private:
    using Handler = std::function<std::string(const Json &body)>;

    void load(const Json &session, const Json &tracks);
    // What a session holds, as "sessions" keeps it.
    Json storedSession() const;
    // Keeps the open session under its path (the path-less demo session is not kept).
    void storeOpenSession();
    // Leaves no session open.
    void unload();
    // The first "Untitled" session path of `newSessionsFolder_` that no session has.
    std::string untitledSessionPath() const;
    void requireSession() const;
    Json &trackNamed(const std::string &name);
    bool hasTrackNamed(const std::string &name) const;
    Json publicTrack(const Json &track) const;
    std::string newTrackId();

    std::string registerConnection(const Json &body);
    std::string getTrackList(const Json &body);
    std::string selectTracksByName(const Json &body);
    std::string selectAllClipsOnTrack(const Json &body);
    std::string renameTargetTrack(const Json &body);
    std::string renameTargetClip(const Json &body);
    std::string importAudio(const Json &body);
    std::string openSession(const Json &body);
    std::string closeSession(const Json &body);
    std::string createMemoryLocation(const Json &body);
    std::string selectMemoryLocation(const Json &body);
    std::string clearMemoryLocation(const Json &body);
    std::string setTimelineSelection(const Json &body);
    std::string getTimelineSelection(const Json &body);
    std::string setTrackFlag(const Json &body, const char *flag);
    std::string exportMix(const Json &body);

    std::map<int, Handler> handlers_;
    Json session_;  // null when no session is open
    Json tracks_;
    Json memoryLocations_;
    Json timelineSelection_;
    std::string newSessionsFolder_ = "/Sessions";
    bool writeNewSessionFiles_ = false;
    Json openableSessions_;  // path -> {"session", "tracks", "memory_locations", "timeline_selection"}
    Json selectedMemoryLocation_;
    Json selectedClips_;
    Json exportSettings_;
    Json exports_;
    std::optional<BounceWrite> pendingBounce_;
    int nextSessionId_ = 1;
    int nextTrackId_ = 1;
};

} // namespace ptsl_sim
