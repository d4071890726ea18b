#include "engines/daw/protools/pro_tools_import_engine.h"

#include "base/async/errors.h"
#include "engines/daw/import_colour_maps.h"
#include "engines/daw/import_groups.h"
#include "engines/repositories/ptsl_repository.h"
#include "state/providers.h"
#include "state/stop_flag.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

using Track = std::shared_ptr<Instrument>;

constexpr quint32 opaqueBlack = 0xFF000000;

QString routeKeyOf(const Instrument &track) {
    return track.outputRoute ? track.outputRoute->getDisplayName() : u"default"_s;
}

QString filePathOf(const Instrument &track) {
    return fileDisplayPath(track.file);
}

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

// Gives the group's track that Pro Tools made from the renamed file the name Pro Tools gave it.
// Names may repeat across groups and within one, so only the file tells the track; each track is
// renamed once.
bool applyRename(InstrumentNotifier &store, const std::vector<Track> &group, QSet<const Instrument *> &renamedTracks,
                 const RenamedTrack &renamed) {
    const auto found = std::find_if(group.begin(), group.end(), [&](const Track &track) {
        return !renamedTracks.contains(track.get()) && filePathOf(*track) == renamed.path;
    });
    if (found == group.end()) {
        return false;
    }
    const Track track = *found;
    renamedTracks.insert(track.get());
    track->name = renamed.new_;
    track->nameText = renamed.new_;
    store.updateInstrument(track);
    return true;
}

// One run's decoded settings and placement state.
struct EngineRun {
    ProToolsImportSeams seams;
    std::shared_ptr<InstrumentNotifier> trackStore;
    AudioOperation operation = AudioOperation::convertAudio;
    RenameOption renameOption = RenameOption::noRename;
    bool keepFilename = false;
    bool placement = false;
    QString colourStyle;
    FolderInputs folderInputs;
    // Resolved route to the last track imported into its folder in this run.
    QHash<QString, QString> folderTargets;
    std::vector<ImportFailure> failures;
};

QString failureText(const QString &text) {
    return text.isEmpty() ? u"Unknown error"_s : text;
}

// Imports one type group. What fails before its first request reaches the caller.
QCoro::Task<> importTypeGroup(EngineRun &run, std::vector<Track> group, QString label, QString routeKey) {
    std::vector<TrackImportData> files;
    files.reserve(group.size());
    for (const Track &track : group) {
        files.push_back({filePathOf(*track), track->oldName, track->nameText});
    }
    // The tracks of a group normally share their class colour; the last one decides.
    const QString colour = proToolsImportColour(group.back()->color, run.colourStyle);
    const QString resolved = resolveFolderRoute(run.folderInputs, routeKey);
    const QString firstTarget = run.folderTargets.value(resolved, resolved);
    const std::vector<std::vector<TrackImportData>> chunks = _splitImportWaves(files);

    bool failed = false;
    std::optional<QString> keptError;
    QSet<const Instrument *> renamedTracks;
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

            if (!answer.success) {
                failed = true;
                if (!keptError && answer.error && !answer.error->isEmpty()) {
                    keptError = answer.error;
                }
            }
            if (run.placement && !answer.renamed.empty()) {
                run.folderTargets.insert(resolved, answer.renamed.back().new_);
            }
            // Even a failed chunk's renames are real: routing later addresses tracks by these names,
            // and the names wanted may belong to the user's own tracks.
            std::optional<QString> lastApplied;
            for (const RenamedTrack &renamed : answer.renamed) {
                if (applyRename(*run.trackStore, group, renamedTracks, renamed)) {
                    lastApplied = renamed.new_;
                }
            }
            if (run.placement && lastApplied) {
                run.folderTargets.insert(resolved, *lastApplied);
            }
            target = run.folderTargets.value(resolved, firstTarget);
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        run.failures.push_back({label, failureText(errorText(error))});
        co_return;
    }
    if (failed) {
        run.failures.push_back({label, failureText(keptError.value_or(QString()))});
    }
}

} // namespace

QCoro::Task<std::vector<ImportFailure>> createCommandBatch(std::shared_ptr<InstrumentClassNotifier> classStore,
                                                           std::shared_ptr<InstrumentNotifier> trackStore,
                                                           std::shared_ptr<RouteOutputNotifier> routes,
                                                           ProToolsImportSeams seams) {
    QStringList classNames = importClassNames(classStore->instruments);
    const QString importSetting = trackStore->importSettings;
    const QString clipRenameSetting = trackStore->clipRenameSettings;
    co_return co_await addTrackInBatch(std::move(classNames), importSetting, clipRenameSetting, std::move(routes),
                                       std::move(trackStore), std::move(classStore), std::move(seams));
}

QCoro::Task<std::vector<ImportFailure>> createCommandBatch(ProviderContainer &providers,
                                                           std::shared_ptr<PTSLRepository> repository,
                                                           std::shared_ptr<RoutingFolders> folders) {
    const StopFromFlag stop(providers.read(importStopRequestedProvider));
    co_return co_await createCommandBatch(providers.read(instrumentProvider), providers.read(instrumentNotifierProvider),
                                          providers.read(routeOutputProvider),
                                          {std::move(repository), std::move(folders), stop.token()});
}

QCoro::Task<std::vector<ImportFailure>> addTrackInBatch(QStringList classNames, QString importSetting,
                                                        QString clipRenameSetting,
                                                        std::shared_ptr<RouteOutputNotifier> routes,
                                                        std::shared_ptr<InstrumentNotifier> trackStore,
                                                        std::shared_ptr<InstrumentClassNotifier> classStore,
                                                        ProToolsImportSeams seams) {
    EngineRun run;
    run.seams = std::move(seams);
    run.trackStore = trackStore;
    run.operation = audioOperationFromImportSetting(importSetting);
    run.renameOption = renameOptionFromClipRenameSetting(clipRenameSetting);
    run.keepFilename = trackStore->trackRenameSettings == u"2"_s;
    run.placement = routes->isRoutingActive && routes->moveTracksToFolder;
    run.colourStyle = trackStore->colorCodeSettings;
    // Without placement nothing reads them, so a failing scrape can't end such an import.
    if (run.placement) {
        co_await openAllProtoolsRoutingFolders(run.seams.repository);
        run.folderInputs = co_await run.seams.folders->getProtoolsFolderInputs();
    }

    for (const QString &className : classNames) {
        // The only check: a class that has started is finished.
        if (run.seams.stop.isCancellationRequested()) {
            break;
        }
        const ImportTracks classTracks = importTracksOfClass(trackStore->tracks, className);
        for (const std::vector<Track> &routeGroup : groupedInOrder(classTracks, routeKeyOf)) {
            const QString routeKey = routeKeyOf(*routeGroup.front());
            const auto typeGroups = groupedInOrder(
                routeGroup, [](const Instrument &track) { return track.instrumentType; });
            for (const std::vector<Track> &typeGroup : typeGroups) {
                const std::optional<QString> typeId = typeGroup.front()->instrumentType;
                QString label;
                if (typeId) {
                    label = typeNameById(*typeId, classStore->instruments).value_or(*typeId);
                }
                co_await importTypeGroup(run, typeGroup, label.isEmpty() ? u"track"_s : label, routeKey);
            }
        }
    }
    co_return std::move(run.failures);
}

std::vector<std::vector<TrackImportData>> _splitImportWaves(const std::vector<TrackImportData> &files) {
    static const QStringList channelSuffixes{u".L"_s, u".R"_s};
    std::vector<std::vector<TrackImportData>> chunks;
    std::vector<QSet<QString>> baseNames;
    for (const TrackImportData &file : files) {
        const qsizetype dot = file.fileName.lastIndexOf(u'.');
        QString base = dot < 0 ? file.fileName : file.fileName.left(dot);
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
