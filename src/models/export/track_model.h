#pragma once

#include "models/enum_names.h"
#include "models/json_read.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kavrin {

// What kind of DAW track a track is. The code is what the local server sends as "type".
enum class TrackType { routingFolder, aux, audio };

template <>
struct EnumNames<TrackType> {
    static constexpr std::string_view type = "TrackType";
    static constexpr std::array<std::string_view, 3> names{"routingFolder", "aux", "audio"};
};

int trackTypeCode(TrackType type);          // 15, 3, 2
QString trackTypeDisplayName(TrackType type); // "Routing Folder", "Aux", "Audio"
// The member with that code; any other code is an audio track.
TrackType trackTypeFromInt(int code);

// A DAW track as the export side sees it. A plain value.
struct TrackModel {
    struct Args {
        QString category;
        quint32 color = 0xFF000000;
        std::optional<QString> id; // none: a new random UUID
        QString input;
        QString name;
        QString output;
        bool selected = false;
        TrackType type = TrackType::audio;
        bool isExportable = true;
        QString parent;
    };

    TrackModel() : TrackModel(Args{}) {}
    explicit TrackModel(Args args);

    QString id;
    QString name;
    TrackType type = TrackType::audio;
    QString category;
    QString input;
    // The routing folder holding the track; in memory only.
    QString parent;
    QString output;
    quint32 color = 0xFF000000;
    bool selected = false;
    bool isExportable = true;

    // Same values with an empty parent.
    TrackModel copyWith() const;
    QString toString() const;

    // "color" is written as lower-case hexadecimal text ("ff336699").
    Json toJson() const;
    static TrackModel fromJson(const Json &map);
};

// The session tracks, in their order, whose id is not the id of any print track.
std::vector<TrackModel> sessionTracksMissingFromPrint(const std::vector<TrackModel> &printTracks,
                                                      const std::vector<TrackModel> &sessionTracks);

} // namespace kavrin
