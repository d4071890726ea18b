#pragma once

#include "base/async/cancellation.h"
#include "engines/daw/protools/routing_folders.h"
#include "models/import/import_audio_request.h"
#include "models/import/import_job.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class InstrumentClassNotifier;
class PTSLRepository;
struct InstrumentClass;

// What the Pro Tools import engine reaches beside its job.
struct ProToolsImportSeams {
    std::shared_ptr<PTSLRepository> repository;
    // Reads which input feeds each routing folder; used only when tracks go into folders.
    std::shared_ptr<RoutingFolders> folders;
    // The user's Stop, read once before each class; a default token: never stopped.
    CancellationToken stop;
    // Told each chunk's renames as Pro Tools made them; may be empty.
    ImportReportSink told;
};

// Imports the job's tracks into the open session, class by class (the classes' display names, then
// "others"), route by route, type by type, each type group in chunks through
// PTSLRepository::importAudioAdvanced. Reports the names Pro Tools gave the tracks and one failure
// per failed type group, in the order they failed. A failure before a group's first request
// (reading the folder inputs included) ends the run and reaches the caller, as does CancelledError.
QCoro::Task<ImportReport> createCommandBatch(const ImportJob &job, ProToolsImportSeams seams);

// Chunks that Pro Tools can import in one go: no chunk holds two files of one base name (the file
// name without its extension and without a trailing ".L"/".R" in either case). Each file goes into
// the first chunk free for it; [] gives one empty chunk.
std::vector<std::vector<TrackImportData>> _splitImportWaves(const std::vector<TrackImportData> &files);

// The name of the first type with this id over the classes in order, or "Unknown".
QString getInstrumentTypeNamebyId(const QString &typeId, const InstrumentClassNotifier &classStore);

// Settings as the job holds them; an unknown text gives convert and no rename.
AudioOperation audioOperationFromImportSetting(const QString &setting);
RenameOption renameOptionFromClipRenameSetting(const QString &setting);

// The palette code a group of tracks is imported with, from its last track's colour under the
// colour style ("Color palette", "Default" or "None"): "None" or a "<row>_<column>" code.
QString proToolsImportColour(quint32 argb, const QString &colourStyle);

// The route a group is placed behind: the input of the first folder named `routeKey`, or the name
// of the first folder that `routeKey` feeds, whichever comes first; else the key itself.
QString resolveFolderRoute(const FolderInputs &folders, const QString &routeKey);

} // namespace kavrin
