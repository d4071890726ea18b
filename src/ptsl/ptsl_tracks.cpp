/*
 * Reads track list answers into PtslTrack values or plain name lists. The list functions first
 * fetch "track_list", then test its entries and convert those they keep. A missing name or type,
 * or an id of the wrong kind, stops the reading with PtslFormatError, while an unreadable colour
 * or attribute falls back to a default.
 */
#include "ptsl/ptsl_tracks.h"

#include "ptsl/ptsl_constants.h"
#include "ptsl/ptsl_errors.h"

namespace kavrin {

namespace {

using Json = nlohmann::ordered_json;

// Absent, null and non-text values all fail here, since a track can't be used without this text.
QString requiredText(const Json &track, const char *key) {
    const auto found = track.find(key);
    if (found == track.end() || !found->is_string()) {
        throw PtslFormatError(std::string("PTSL track has no text \"") + key + "\"");
    }
    return QString::fromStdString(found->get<std::string>());
}

// Absent and null read as none; any other non-text fails.
std::optional<QString> optionalText(const Json &track, const char *key) {
    const auto found = track.find(key);
    if (found == track.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw PtslFormatError(std::string("PTSL track has a \"") + key + "\" that is not text");
    }
    return QString::fromStdString(found->get<std::string>());
}

// A type that is neither routing folder nor aux counts as audio, so an unfamiliar type never
// fails.
PtslTrackType trackTypeOf(const QString &type) {
    if (type == QLatin1StringView(ptsl_text::trackTypeRoutingFolder)) {
        return PtslTrackType::routingFolder;
    }
    if (type == QLatin1StringView(ptsl_text::trackTypeAux)) {
        return PtslTrackType::aux;
    }
    return PtslTrackType::audio;
}

// A colour that is missing or not text gives the default instead of an error, so it can't cost the
// caller the whole list.
quint32 trackColorOf(const Json &track) {
    const auto found = track.find("color");
    return found != track.end() && found->is_string()
               ? trackColorFromText(QString::fromStdString(found->get<std::string>()))
               : ptslDefaultTrackColor;
}

} // namespace

const Json &ptslTrackListOf(const Json &answer) {
    // An answer that isn't an object gets the end iterator as a placeholder; the check below tests
    // is_object() first, so it is never dereferenced.
    const auto list = answer.is_object() ? answer.find("track_list") : answer.end();
    if (!answer.is_object() || list == answer.end() || !list->is_array()) {
        throw PtslFormatError("PTSL track list answer has no \"track_list\" list");
    }
    // The reference points into the answer, which must outlive its use.
    return *list;
}

quint32 trackColorFromText(const QString &text) {
    if (text.size() <= 1) {
        return ptslDefaultTrackColor;
    }
    bool ok = false;
    // The first character is skipped without being looked at. Text that isn't hexadecimal, or too
    // large for 32 bits, clears ok and yields the default.
    const quint32 value = text.mid(1).toUInt(&ok, 16);
    return ok ? value : ptslDefaultTrackColor;
}

PtslTrack ptslTrackOf(const Json &track, bool withParent) {
    if (!track.is_object()) {
        throw PtslFormatError("PTSL track is not a JSON object");
    }
    PtslTrack result;
    result.id = optionalText(track, "id");
    result.name = requiredText(track, "name");
    result.type = trackTypeOf(requiredText(track, "type"));
    // Without withParent the key isn't looked at, so a malformed parent folder can't throw either
    // and parentFolder stays empty.
    if (withParent) {
        result.parentFolder = optionalText(track, "parent_folder_name").value_or(QString());
    }
    result.color = trackColorOf(track);
    return result;
}

// An entry that isn't an object, or has no attributes object, counts as active and visible.
bool ptslTrackIsInactiveOrHidden(const Json &track) {
    const auto attributes = track.is_object() ? track.find("track_attributes") : track.end();
    if (!track.is_object() || attributes == track.end() || !attributes->is_object()) {
        return false;
    }
    const auto isSet = [&](const char *key) {
        const auto found = attributes->find(key);
        // Any value other than attributeNone counts as set, whatever the reason it gives; a
        // missing key counts as not set.
        return found != attributes->end() && *found != ptsl_text::attributeNone;
    };
    return isSet("is_inactive") || isSet("is_hidden");
}

std::vector<PtslTrack> ptslVisibleTracksOf(const Json &answer, bool withParent) {
    std::vector<PtslTrack> tracks;
    for (const Json &track : ptslTrackListOf(answer)) {
        // The filter runs before the conversion, so a hidden track with a missing name is skipped
        // without an error. An entry that isn't an object passes the filter and makes ptslTrackOf
        // throw.
        if (!ptslTrackIsInactiveOrHidden(track)) {
            tracks.push_back(ptslTrackOf(track, withParent));
        }
    }
    return tracks;
}

QStringList ptslOnlineTrackNamesOf(const Json &answer) {
    QStringList names;
    for (const Json &track : ptslTrackListOf(answer)) {
        if (!track.is_object()) {
            continue;
        }
        const auto attributes = track.find("track_attributes");
        const auto name = track.find("name");
        // A track without an "is_online" key counts as offline.
        if (attributes != track.end() && attributes->is_object() && attributes->value("is_online", false) == true &&
            name != track.end() && name->is_string()) {
            names << QString::fromStdString(name->get<std::string>());
        }
    }
    return names;
}

} // namespace kavrin
