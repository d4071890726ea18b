/*
 * Imports a job's tracks into Pro Tools in nested groups: by class, then route, then type, each
 * type group in chunks sent one after another. One EngineRun, passed by reference, carries the
 * copied job, the decoded settings and what earlier requests changed. Settings and folder inputs
 * are read before the first group, since the groups rely on both. The renames in each answer are
 * matched to tracks by file path, then go into the report, to the listener and into the target for
 * the next chunk or group.
 */
#include "engines/daw/protools/pro_tools_import_engine.h"

#include "base/async/errors.h"
#include "engines/daw/import_colour_maps.h"
#include "engines/daw/import_groups.h"
#include "engines/repositories/ptsl_repository.h"
#include "state/instrument_class_notifier.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 opaqueBlack = 0xFF000000;

// Tracks are grouped by this text, not by the route object: two routes with one display name form
// one group, and tracks without a route share "default".
QString routeKeyOf(const ImportJobTrack &track) {
    return track.route ? track.route->getDisplayName() : u"default"_s;
}

// The first match in class order wins. A missing id gives nullopt, so each caller picks its own
// fallback: the import shows the id itself, getInstrumentTypeNamebyId "Unknown".
std::optional<QString> typeNameById(const QString &typeId, const std::vector<InstrumentClass> &classes) {
    for (const InstrumentClass &instrumentClass : classes) {
        for (const InstrumentType &type : instrumentClass.types) {
            if (type.id == typeId) {
                return type.name;
            }
        }
    }
    return std::nullopt;
}

// One run's job, decoded settings and placement state.
struct EngineRun {
    ImportJob job;
    ProToolsImportSeams seams;
    AudioOperation operation = AudioOperation::convertAudio;
    RenameOption renameOption = RenameOption::noRename;
    bool keepFilename = false;
    bool placement = false;
    FolderInputs folderInputs;
    // Resolved route to the last track imported into its folder in this run.
    QHash<QString, QString> folderTargets;
    ImportReport report;
    // Each track is renamed once.
    QSet<std::size_t> renamed;
};

// The group's track that Pro Tools made from the renamed file. Names may repeat across groups and
// within one, so only the file tells the track.
bool noteRename(EngineRun &run, const TrackPlaces &group, const RenamedTrack &renamed) {
    // Takes the first track of the group with this path that has no rename yet. If the group holds
    // one file twice, the first answer goes to the first track and the second to the other. A
    // rename that matches nothing stays out of the report.
    const auto found = std::find_if(group.begin(), group.end(), [&](std::size_t place) {
        return !run.renamed.contains(place) && run.job.tracks[place].path == renamed.path;
    });
    if (found == group.end()) {
        return false;
    }
    run.renamed.insert(*found);
    run.report.renames.push_back({*found, renamed.new_});
    return true;
}

QString failureText(const QString &text) {
    return text.isEmpty() ? u"Unknown error"_s : text;
}

// Imports one type group. What fails before its first request reaches the caller.
QCoro::Task<> importTypeGroup(EngineRun &run, TrackPlaces group, QString label, QString routeKey) {
    // `group` must not be empty, as its last track gives the colour. `run` is only referenced, so
    // the caller has to keep it alive until this task ends.
    std::vector<TrackImportData> files;
    files.reserve(group.size());
    for (const std::size_t place : group) {
        const ImportJobTrack &track = run.job.tracks[place];
        files.push_back({track.path, track.oldName, track.name});
    }
    // The tracks of a group normally share their class colour; the last one decides.
    const QString colour = proToolsImportColour(run.job.tracks[group.back()].colour, run.job.options.colourStyle);
    const QString resolved = resolveFolderRoute(run.folderInputs, routeKey);
    // An earlier group may already have placed tracks in the same folder; this one then goes
    // behind that group's last track.
    const QString firstTarget = run.folderTargets.value(resolved, resolved);
    const std::vector<std::vector<TrackImportData>> chunks = _splitImportWaves(files);

    bool failed = false;
    std::optional<QString> keptError;
    try {
        QString target = firstTarget;
        for (const std::vector<TrackImportData> &chunk : chunks) {
            ImportAudioRequest request;
            request.trackPaths = chunk;
            if (run.placement) {
                request.outputRoute = target;
            }
            request.keepFilename = run.keepFilename;
            request.selectTrack = run.placement;
            request.renameOption = run.renameOption;
            request.audioOperation = run.operation;
            request.color = colour;
            const ImportAudioResponse answer = co_await run.seams.repository->importAudioAdvanced(std::move(request));

            // An answer without success doesn't end the loop: the remaining chunks are still sent.
            // An exception does end the group.
            if (!answer.success) {
                failed = true;
                if (!keptError && answer.error && !answer.error->isEmpty()) {
                    keptError = answer.error;
                }
            }
            // A provisional target: the answer's last name, even if it belongs to no track of the
            // group. The last name noteRename accepts replaces it below, so this step has to come
            // first. With "Kick" accepted and then "Foo" not, the target ends as "Kick".
            if (run.placement && !answer.renamed.empty()) {
                run.folderTargets.insert(resolved, answer.renamed.back().new_);
            }
            // Even a failed chunk's renames are real: routing later addresses tracks by these names,
            // and the names wanted may belong to the user's own tracks.
            std::optional<QString> lastApplied;
            const std::size_t renamedBefore = run.report.renames.size();
            for (const RenamedTrack &renamed : answer.renamed) {
                if (noteRename(run, group, renamed)) {
                    lastApplied = renamed.new_;
                }
            }
            // Passes on just this answer's renames: with 3 noted before and 5 now, the last two.
            // The start is kept as an index because push_back may invalidate iterators.
            if (run.seams.told && run.report.renames.size() > renamedBefore) {
                const auto from = run.report.renames.begin() + std::ptrdiff_t(renamedBefore);
                run.seams.told({.renames = {from, run.report.renames.end()}});
            }
            if (run.placement && lastApplied) {
                run.folderTargets.insert(resolved, *lastApplied);
            }
            target = run.folderTargets.value(resolved, firstTarget);
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // Ends this group but not the run, and returns before the check below, so the group isn't
        // reported twice.
        run.report.failures.push_back({label, failureText(errorText(error))});
        co_return;
    }
    if (failed) {
        run.report.failures.push_back({label, failureText(keptError.value_or(QString()))});
    }
}

} // namespace

QCoro::Task<ImportReport> createCommandBatch(const ImportJob &job, ProToolsImportSeams seams) {
    // The run's own copy, taken before the first wait: the caller's job may go meanwhile.
    EngineRun run;
    run.job = job;
    run.seams = std::move(seams);
    const ImportOptions &options = run.job.options;
    run.operation = audioOperationFromImportSetting(options.importSetting);
    run.renameOption = renameOptionFromClipRenameSetting(options.clipRenameSetting);
    run.keepFilename = options.trackRenameSetting == u"2"_s;
    run.placement = options.routing && options.moveTracksToFolder;
    // Without placement nothing reads them, so a failing scrape can't end such an import.
    if (run.placement) {
        co_await openAllProtoolsRoutingFolders(run.seams.repository);
        run.folderInputs = co_await run.seams.folders->getProtoolsFolderInputs();
    }

    // Every TrackPlaces below holds indices into this vector, so it must not be reordered or
    // resized while the run lasts.
    const std::vector<ImportJobTrack> &tracks = run.job.tracks;
    for (const QString &className : importClassNames(run.job.classes)) {
        // The only check: a class that has started is finished.
        if (run.seams.stop.isCancellationRequested()) {
            break;
        }
        const TrackPlaces classTracks = importTracksOfClass(tracks, className);
        for (const TrackPlaces &routeGroup : groupedInOrder(tracks, classTracks, routeKeyOf)) {
            const QString routeKey = routeKeyOf(tracks[routeGroup.front()]);
            const auto typeGroups =
                groupedInOrder(tracks, routeGroup, [](const ImportJobTrack &track) { return track.typeId; });
            for (const TrackPlaces &typeGroup : typeGroups) {
                const std::optional<QString> typeId = tracks[typeGroup.front()].typeId;
                QString label;
                if (typeId) {
                    // An id that no class knows is shown as it is. Without an id, or with an empty
                    // name, the label stays empty and becomes "track" below.
                    label = typeNameById(*typeId, run.job.classes).value_or(*typeId);
                }
                // Awaited before the next group starts, because later groups read the
                // folderTargets this one writes.
                co_await importTypeGroup(run, typeGroup, label.isEmpty() ? u"track"_s : label, routeKey);
            }
        }
    }
    co_return std::move(run.report);
}

// Kick.wav, Kick.aif, Snare.L.wav and Snare.R.wav give two chunks: Kick.wav with Snare.L.wav, then
// Kick.aif with Snare.R.wav. A file can therefore be imported before one that precedes it in
// `files`.
std::vector<std::vector<TrackImportData>> _splitImportWaves(const std::vector<TrackImportData> &files) {
    static const QStringList channelSuffixes{u".L"_s, u".R"_s};
    std::vector<std::vector<TrackImportData>> chunks;
    std::vector<QSet<QString>> baseNames;
    for (const TrackImportData &file : files) {
        const qsizetype dot = file.fileName.lastIndexOf(u'.');
        QString base = dot < 0 ? file.fileName : file.fileName.left(dot);
        // At most one suffix goes: "Pad.L.R" becomes "Pad.L". The suffix is matched in either
        // case, but the base names are not: "kick" and "Kick" may share a chunk.
        for (const QString &suffix : channelSuffixes) {
            if (base.endsWith(suffix, Qt::CaseInsensitive)) {
                base.chop(suffix.size());
                break;
            }
        }
        std::size_t chunk = 0;
        while (chunk < chunks.size() && baseNames[chunk].contains(base)) {
            ++chunk;
        }
        if (chunk == chunks.size()) {
            chunks.emplace_back();
            baseNames.emplace_back();
        }
        chunks[chunk].push_back(file);
        baseNames[chunk].insert(base);
    }
    if (chunks.empty()) {
        chunks.emplace_back();
    }
    return chunks;
}

QString getInstrumentTypeNamebyId(const QString &typeId, const InstrumentClassNotifier &classStore) {
    return typeNameById(typeId, classStore.instruments).value_or(u"Unknown"_s);
}

AudioOperation audioOperationFromImportSetting(const QString &setting) {
    if (setting == u"2"_s) {
        return AudioOperation::copyAudio;
    }
    if (setting == u"3"_s) {
        return AudioOperation::addAudio;
    }
    return AudioOperation::convertAudio;
}

RenameOption renameOptionFromClipRenameSetting(const QString &setting) {
    return renameOptionFromText(setting).value_or(RenameOption::noRename);
}

QString proToolsImportColour(quint32 argb, const QString &colourStyle) {
    // Null when the colour isn't exactly one of the palette's. That matters under "Default", where
    // such a colour becomes "1_1"; under the palette style it gets the code proToolsPaletteCodeOf
    // finds for it.
    const ProToolsPaletteColor *own = proToolsPaletteColors().find(argb);
    QString code;
    if (argb == opaqueBlack) {
        code = u"None"_s;
    } else {
        code = proToolsPaletteCodeOf(argb).value_or(QString());
        if (code.isEmpty()) {
            code = u"1_1"_s;
        }
    }
    if (colourStyle == u"None"_s) {
        return u"None"_s;
    }
    // Under "Default" only the Pro Tools palette's own colours are kept; "None" (a black track)
    // stays as it is, since a black palette cell would be no better a guess.
    if (colourStyle == u"Default"_s && code.contains(u'_')) {
        return own ? own->name : u"1_1"_s;
    }
    return code;
}

// Works in both directions. With the pair ("Drums", "Bus 1"), "Drums" gives "Bus 1", "Bus 1" gives
// "Drums", and "Vox" comes back unchanged. An empty list, as in a run without placement, returns
// the key.
QString resolveFolderRoute(const FolderInputs &folders, const QString &routeKey) {
    for (const auto &[name, input] : folders) {
        if (name == routeKey) {
            return input;
        }
        if (input == routeKey) {
            return name;
        }
    }
    return routeKey;
}

} // namespace kavrin
