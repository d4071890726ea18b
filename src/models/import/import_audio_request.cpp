/*
 * Maps the import enums to the texts used outside the program and writes the request and response
 * structs as JSON objects, optional texts going through json::textOrNull().
 */
#include "models/import/import_audio_request.h"

namespace kavrin {

QString audioOperationPtslName(AudioOperation operation) {
    switch (operation) {
    case AudioOperation::addAudio: return QStringLiteral("AddAudio");
    case AudioOperation::copyAudio: return QStringLiteral("CopyAudio");
    case AudioOperation::convertAudio: break;
    }
    return QStringLiteral("ConvertAudio");
}

QString renameOptionText(RenameOption option) {
    // The text comes from the enumerator's position: noRename is 0 and gives "1",
    // renameClipAndFile is 2 and gives "3". Reordering the enum would change what the texts mean.
    return QString::number(int(option) + 1);
}

// Compares with what renameOptionText() makes, so both directions agree. The match is exact: "2"
// gives renameClip, while "02" and "4" give none.
std::optional<RenameOption> renameOptionFromText(const QString &text) {
    for (const RenameOption option :
         {RenameOption::noRename, RenameOption::renameClip, RenameOption::renameClipAndFile}) {
        if (renameOptionText(option) == text) {
            return option;
        }
    }
    return std::nullopt;
}

Json TrackImportData::toJson() const {
    Json out = Json::object();
    out["path"] = path;
    out["file_name"] = fileName;
    out["name"] = name;
    return out;
}

Json ImportAudioRequest::toJson() const {
    Json out = Json::object();
    out["track_paths"] = json::toJsonList(trackPaths);
    out["output_route"] = json::textOrNull(outputRoute);
    out["keep_filename"] = keepFilename;
    out["select_track"] = selectTrack;
    out["rename_option"] = renameOptionText(renameOption);
    // This is the member name, such as "addAudio", not the PTSL name "AddAudio".
    out["audio_operation"] = enumName(audioOperation);
    out["color"] = color;
    return out;
}

Json RenamedTrack::toJson() const {
    Json out = Json::object();
    out["old"] = old;
    // "new" is a C++ keyword, hence the underscore in the member but not in the key.
    out["new"] = new_;
    return out;
}

Json ImportAudioResponse::toJson() const {
    Json out = Json::object();
    out["renamed"] = json::toJsonList(renamed);
    out["success"] = success;
    out["error"] = json::textOrNull(error);
    return out;
}

} // namespace kavrin
