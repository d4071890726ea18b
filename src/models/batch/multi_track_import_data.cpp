#include "models/batch/multi_track_import_data.h"

#include "base/async/errors.h"

namespace kavrin {

Json MultiTrackImportData::toJson() const {
    Json out = Json::object();
    out["path"] = path;
    out["file_name"] = fileName;
    out["name"] = name;
    out["tracks"] = json::toJsonList(tracks);
    out["strip_silence"] = stripSilence;
    out["routing"] = routing;
    out["move_tracks"] = moveTracks;
    return out;
}

MultiTrackImportData MultiTrackImportData::fromJson(const Json &map) {
    json::requireObject(map, "MultiTrackImportData");
    if (json::isMissing(map, "tracks")) {
        throw Failure(QStringLiteral("Invalid value for \"tracks\": a queued import needs its track list"));
    }
    MultiTrackImportData data;
    data.path = json::readText(map, "path");
    data.fileName = json::readText(map, "file_name");
    data.name = json::readText(map, "name");
    data.tracks = json::readEach(map, "tracks", Instrument::fromJson);
    data.stripSilence = json::readFlag(map, "strip_silence", false);
    data.routing = json::readFlag(map, "routing", false);
    data.moveTracks = json::readFlag(map, "move_tracks", false);
    return data;
}

} // namespace kavrin
