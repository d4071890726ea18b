#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace kavrin::test {

// The ptsl-sim stand-in, started as a child process on a free loopback port with the given
// session document (session, tracks, script; see tools/standins/ptsl_sim/main.cpp), and stopped
// when this goes.
class PtslSim {
public:
    explicit PtslSim(const nlohmann::ordered_json &document = nlohmann::ordered_json::object());
    ~PtslSim();
    PtslSim(const PtslSim &) = delete;
    PtslSim &operator=(const PtslSim &) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>"
    QString address() const;
    // The sim's --inbox: lines {"open": path} or {"new": {session}} appended here are carried out
    // before the next request, as if the user did them in Pro Tools.
    QString inbox() const;

    // Every request so far, in order of arrival: {"seq", "command", "command_id", "version",
    // "session_id", "task_id", "body", "open_session"}.
    std::vector<nlohmann::ordered_json> requests() const;
    // The simulated state after the last request; "sessions" holds every session by path.
    nlohmann::ordered_json state() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A track as the sim's session file takes it: visible, active, coloured #ff8000, id "id-<name>".
nlohmann::ordered_json simTrack(const std::string &name, const std::string &type = "TT_Audio",
                                bool selected = false, const std::string &parent = "");

// A session document for the sim: the session at `openPath` open with `openTracks`, and every
// path of `openable` ready for OpenSession with its tracks (none: an empty session). Each session
// is named after its file.
nlohmann::ordered_json simSessions(const std::string &openPath, const nlohmann::ordered_json &openTracks,
                                   const std::vector<std::pair<std::string, nlohmann::ordered_json>> &openable);

// A loopback address where nothing listens.
QString unusedLoopbackAddress();

} // namespace kavrin::test
