#pragma once

#include "features/kit/known_import_files.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kavrin {

class FileNotifier;

// The extensions the Import screen takes, without the dot: "wav", "aif", "aiff" and "mp3". The
// open dialogs offer them and a drop keeps only them.
const QStringList &audioFileExtensions();

// One of audioFileExtensions() after a "." at the end of the path, whatever its case.
bool isAudioFile(const QString &path);

// A file a drop or a classification left out, and why: "not audio", "unreadable" or "corrupted".
struct LeftOutFile {
    QString name;
    QString reason;
};

struct DropResult {
    int added = 0;
    std::vector<LeftOutFile> leftOut;
};

// Appends the audio files among the dropped paths to the file list, one add per file, in the
// order given; a folder is walked depth first in the file system's own listing order. A path
// already in the list or already met in this drop is skipped, and so is a folder reached a second
// time (a link up the tree). A folder that cannot be listed ends its own walk without a word.
// Files that are not audio or cannot be read are left out and named in the result; hidden files
// met in a folder (a file manager's own records) are passed over without a word.
// `known`: what the list held before the drop (KnownImportFiles: a converted track's stereo source
// among it); each is skipped as if listed.
DropResult addDroppedFiles(const QStringList &paths, FileNotifier &files, const KnownImportFiles &known = {});

// The line that names the left-out files to the user, the first few by name; empty when none.
QString leftOutText(const std::vector<LeftOutFile> &leftOut);

} // namespace kavrin
