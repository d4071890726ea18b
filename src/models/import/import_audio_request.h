#pragma once

#include "models/enum_names.h"
#include "models/json_read.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavrin {

// What PTSL does with an imported file.
enum class AudioOperation { addAudio, copyAudio, convertAudio };
// What is renamed after import.
enum class RenameOption { noRename, renameClip, renameClipAndFile };

template <>
struct EnumNames<AudioOperation> {
    static constexpr std::string_view type = "AudioOperation";
    static constexpr std::array<std::string_view, 3> names{"addAudio", "copyAudio", "convertAudio"};
};
template <>
struct EnumNames<RenameOption> {
    static constexpr std::string_view type = "RenameOption";
    static constexpr std::array<std::string_view, 3> names{"noRename", "renameClip", "renameClipAndFile"};
};

// "AddAudio", "CopyAudio", "ConvertAudio": the names PTSL receives.
QString audioOperationPtslName(AudioOperation operation);
// "1", "2", "3": what a request's JSON holds, and the clip-rename setting that selects the option.
QString renameOptionText(RenameOption option);
std::optional<RenameOption> renameOptionFromText(const QString &text);

// One file of a group import.
struct TrackImportData {
    QString path;     // the audio file
    QString fileName; // its file name with extension
    QString name;     // the track name wanted for it

    Json toJson() const;
};

// One group import into Pro Tools, filled by the import engine. Built field by field; never read
// from JSON.
struct ImportAudioRequest {
    // The files of the group, in import order.
    std::vector<TrackImportData> trackPaths;
    // An existing track to select before importing (the group's routing folder).
    std::optional<QString> outputRoute;
    // Carried and written; the repository doesn't act on it.
    bool keepFilename = false;
    // Select outputRoute before importing; when false or outputRoute is empty the selection is
    // cleared instead.
    bool selectTrack = false;
    RenameOption renameOption = RenameOption::noRename;
    AudioOperation audioOperation = AudioOperation::addAudio;
    // The Pro Tools palette entry for the new tracks ("1_1" … "3_23", or "None").
    QString color;

    Json toJson() const;
};

// A track asked for under one name that Pro Tools gave another (made unique).
struct RenamedTrack {
    QString old;
    QString new_;
    // The file Pro Tools made the track from: it tells the queued track, as names may repeat.
    // Not part of the JSON form.
    QString path;

    Json toJson() const;
};

struct ImportAudioResponse {
    // One per file matched to a new track, in file order.
    std::vector<RenamedTrack> renamed;
    bool success = false;
    // The failure's text when success is false.
    std::optional<QString> error;

    Json toJson() const;
};

} // namespace kavrin
