/*
 * Keeps the paths the import list already holds and tests each incoming file or track against
 * them. An admitted path is stored at once, so a second copy in the same batch is refused too.
 */
#include "features/kit/known_import_files.h"

#include "models/import/extended_file.h"
#include "models/import/instrument.h"
#include "state/file_notifier.h"

namespace kavrin {

KnownImportFiles::KnownImportFiles(const FileNotifier &files, const std::vector<std::shared_ptr<Instrument>> &tracks) {
    for (const InstrumentFile &file : files.files) {
        paths_.insert(fileDisplayPath(file));
    }
    for (const auto &track : tracks) {
        add(*track);
    }
}

bool KnownImportFiles::admit(const QString &path) {
    if (paths_.contains(path)) {
        return false;
    }
    paths_.insert(path);
    return true;
}

bool KnownImportFiles::admit(const Instrument &track) {
    // Both paths are tested before either is stored, so a refused track leaves the sets unchanged.
    // A track without a stereo source is judged by its file alone.
    if (paths_.contains(fileDisplayPath(track.file)) ||
        (track.originalFilePath && paths_.contains(*track.originalFilePath))) {
        return false;
    }
    add(track);
    return true;
}

void KnownImportFiles::add(const Instrument &track) {
    paths_.insert(fileDisplayPath(track.file));
    if (track.originalFilePath) {
        paths_.insert(*track.originalFilePath);
        sources_.insert(*track.originalFilePath);
    }
}

} // namespace kavrin
