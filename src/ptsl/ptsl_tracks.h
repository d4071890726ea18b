#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kavrin {

enum class PtslTrackType { audio, aux, routingFolder };

// One track of a PTSL track list, as Pro Tools describes it.
struct PtslTrack {
    std::optional<QString> id;
    QString name;
    PtslTrackType type = PtslTrackType::audio;
    QString parentFolder; // "parent_folder_name"; empty when the track sits in no folder
    quint32 color = 0;
};

// The colour a track without a readable "color" gets.
inline constexpr quint32 ptslDefaultTrackColor = 0x66151515;

// "#ff8000" is 0xff8000 as it stands (no alpha is added); anything unreadable is the default.
quint32 trackColorFromText(const QString &text);

// The answer's "track_list"; throws PtslFormatError when there is no list.
const nlohmann::ordered_json &ptslTrackListOf(const nlohmann::ordered_json &answer);

// Throws PtslFormatError when the track isn't an object or lacks its name or type; the parent
// folder is read only when asked for.
PtslTrack ptslTrackOf(const nlohmann::ordered_json &track, bool withParent = true);

bool ptslTrackIsInactiveOrHidden(const nlohmann::ordered_json &track);

// The answer's "track_list" without inactive or hidden tracks, in Pro Tools' order; throws
// PtslFormatError when there is no list.
std::vector<PtslTrack> ptslVisibleTracksOf(const nlohmann::ordered_json &answer, bool withParent = true);

// The names of the answer's tracks that "track_attributes" marks online ("is_online" true), hidden
// or not; a track without a text name is passed over. Throws PtslFormatError when there is no list.
QStringList ptslOnlineTrackNamesOf(const nlohmann::ordered_json &answer);

} // namespace kavrin
