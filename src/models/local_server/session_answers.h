#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kavrin {

// The local server's answer to /session_name: the session Pro Tools has open.
struct SessionNameAnswer {
    struct Session {
        QString name;
        QString path;
        int sampleRate = 0;
        int bitDepth = 0;
    };
    // None while Pro Tools shows no session (the answer's "message" is null or absent).
    std::optional<Session> session;

    // A Failure naming the value for an answer that is no object or holds a value of another type;
    // the answer is read whole before anything of it is used.
    static SessionNameAnswer fromJson(const nlohmann::json &answer);
};

// The local server's answer to /get_selected_tracks: the tracks selected in Pro Tools.
struct SelectedTracksAnswer {
    struct Track {
        QString name;
        int type = 0;                 // a TrackModel type code
        std::optional<QString> color; // "#aarrggbb" as Pro Tools gives it
        std::optional<QString> id;
    };
    std::vector<Track> tracks;

    // A Failure ("type error in the selected tracks: ...") for a shape the server doesn't promise.
    static SelectedTracksAnswer fromJson(const nlohmann::json &answer);
};

} // namespace kavrin
