/*
 * Takes value snapshots of instruments for an import engine and puts the names the DAW gave back
 * on the instruments. List position is the only link between the two, so applyImportRenames()
 * needs the list in the order importJobTracks() saw.
 */
#include "models/import/import_job.h"

#include "models/import/instrument.h"

namespace kavrin {

ImportJobTrack importJobTrack(const Instrument &track) {
    return {.path = fileDisplayPath(track.file),
            .name = track.name,
            .oldName = track.oldName,
            .colour = track.color,
            .type = track.type,
            .typeId = track.instrumentType,
            .route = track.outputRoute,
            .silent = track.info.isSilence()};
}

std::vector<ImportJobTrack> importJobTracks(const std::vector<std::shared_ptr<Instrument>> &tracks) {
    std::vector<ImportJobTrack> values;
    values.reserve(tracks.size());
    for (const auto &track : tracks) {
        // Each pointer is dereferenced unchecked, so the list must hold no null.
        values.push_back(importJobTrack(*track));
    }
    return values;
}

std::vector<std::shared_ptr<Instrument>> applyImportRenames(const ImportReport &report,
                                                            const std::vector<std::shared_ptr<Instrument>> &tracks) {
    std::vector<std::shared_ptr<Instrument>> renamed;
    for (const ImportRename &rename : report.renames) {
        if (rename.track >= tracks.size()) {
            continue;
        }
        const auto &track = tracks[rename.track];
        track->name = rename.name;
        track->nameText = rename.name;
        // A track renamed twice in the report keeps the later name and is returned twice.
        renamed.push_back(track);
    }
    return renamed;
}

} // namespace kavrin
