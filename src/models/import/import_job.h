#pragma once

#include "models/import/import_failure.h"
#include "models/import/instrument_class.h"
#include "models/route_output.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class Instrument;

// One track of an import as the DAW gets it, a value of its own: nothing done to the list after
// it was taken reaches it.
struct ImportJobTrack {
    QString path; // the file, as the DAW opens it
    QString name; // the track name wanted
    QString oldName; // the file's name when the track was made
    quint32 colour = 0xFF000000;
    QString type; // the class the file was classified into
    std::optional<QString> typeId; // the instrument type within the class
    std::optional<RouteOutput> route;
    // The local server found the file silent: it is never imported, nor routed.
    bool silent = false;

    bool operator==(const ImportJobTrack &) const = default;
};

// How an import goes: the session's own choices, then the app's import settings as the settings
// menus write them (texts, so an unknown one falls back where each engine says). The defaults are
// the settings' own.
struct ImportOptions {
    bool stripSilence = false;
    bool routing = false;
    bool moveTracksToFolder = false;

    // Pro Tools: "1" Copy & Convert, "2" Copy, "3" Add.
    QString importSetting = QStringLiteral("1");
    // Pro Tools: "1" None, "2" Rename clip, "3" Rename clip and file.
    QString clipRenameSetting = QStringLiteral("1");
    // "1" Auto rename, "2" Keep filename.
    QString trackRenameSetting = QStringLiteral("1");
    // "Color palette", "Default" or "None".
    QString colourStyle = QStringLiteral("Color palette");

    // Logic Pro: "1" Convert, "2" Change project.
    QString importSettingLogic = QStringLiteral("1");
    // Logic Pro: "1" None, "2" Rename clip.
    QString clipRenameSettingLogic = QStringLiteral("1");
    // "Color palette", "Default", "Auto (96)" or "Auto (24)".
    QString colourStyleLogic = QStringLiteral("Color palette");
    double stripThresholdLogic = -80.0;
    double stripMinimumLogic = 1.5;
    double stripPreAttackLogic = 0.25;
    double stripPostReleaseLogic = 0.5;

    bool operator==(const ImportOptions &) const = default;
};

// Everything an import engine needs: the tracks in list order, the classes in list order (their
// names order the import, their types label its groups) and the options.
struct ImportJob {
    std::vector<ImportJobTrack> tracks;
    std::vector<InstrumentClass> classes;
    ImportOptions options;
};

// A track the DAW named otherwise than the job asked: `track` is its place in the job.
struct ImportRename {
    std::size_t track = 0;
    QString name;

    bool operator==(const ImportRename &) const = default;
};

// What an import came to: the names the DAW gave, and one failure per group that failed, in the
// order they happened. Renames hold also for a group that failed later on.
struct ImportReport {
    std::vector<ImportRename> renames;
    std::vector<ImportFailure> failures;

    bool operator==(const ImportReport &) const = default;
};

// Where an engine tells its report while it makes it, part by part (a group's renames as soon as
// the DAW named the tracks), so the list shows the names while the run goes on; the parts together
// are the renames of the report the engine returns.
using ImportReportSink = std::function<void(const ImportReport &)>;

// The track of a list entry; the name is the track's name (not what its editor holds).
ImportJobTrack importJobTrack(const Instrument &track);
std::vector<ImportJobTrack> importJobTracks(const std::vector<std::shared_ptr<Instrument>> &tracks);

// Gives each renamed track of `tracks` (in the job's order) its new name, in name and editor text;
// notifies nothing. A rename past the end of `tracks` is passed over. Returns the tracks renamed.
std::vector<std::shared_ptr<Instrument>> applyImportRenames(const ImportReport &report,
                                                            const std::vector<std::shared_ptr<Instrument>> &tracks);

} // namespace kavrin
