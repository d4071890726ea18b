/*
 * Compares, copies and serialises the data of a queued import and turns it into a job. Tracks are
 * held by shared pointer, so a plain struct copy still points at the same instruments; copy() goes
 * on to replace each pointer. importJob() reads the tracks and choices as they stand when it is
 * called, so a later edit of the data doesn't reach a job already made.
 */
#include "models/batch/multi_track_import_data.h"

#include "base/async/errors.h"

namespace kavrin {

namespace {

bool sameRoute(const std::optional<RouteOutput> &a, const std::optional<RouteOutput> &b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Past the check above both are set or both are empty, so an empty a means two missing routes,
    // which count as equal.
    return !a || (a->name == b->name && a->type == b->type);
}

// What the import drivers read of a track.
bool sameTrackWork(const Instrument &a, const Instrument &b) {
    return fileDisplayPath(a.file) == fileDisplayPath(b.file) && a.name == b.name && a.oldName == b.oldName &&
           a.type == b.type && a.instrumentType == b.instrumentType && a.color == b.color &&
           sameRoute(a.outputRoute, b.outputRoute) && a.info.isSilence() == b.info.isSilence();
}

} // namespace

bool MultiTrackImportData::isSameWork(const MultiTrackImportData &other) const {
    // The track counts have to match before the loop, which uses one index for both lists.
    if (path != other.path || name != other.name || stripSilence != other.stripSilence || routing != other.routing ||
        moveTracks != other.moveTracks || tracks.size() != other.tracks.size()) {
        return false;
    }
    // Tracks are compared by position, so the same tracks in another order are different work.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!sameTrackWork(*tracks[i], *other.tracks[i])) {
            return false;
        }
    }
    return true;
}

MultiTrackImportData MultiTrackImportData::copy() const {
    MultiTrackImportData copied = *this;
    // The loop variable is a reference so that the new pointer lands in the copied list; the
    // source list keeps its own. Every entry must be non-null, as it is dereferenced unchecked.
    for (auto &track : copied.tracks) {
        track = track->copy();
    }
    return copied;
}

ImportJob MultiTrackImportData::importJob() const {
    ImportJob job;
    job.tracks = importJobTracks(tracks);
    job.options.stripSilence = stripSilence;
    job.options.routing = routing;
    job.options.moveTracksToFolder = moveTracks;
    return job;
}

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
