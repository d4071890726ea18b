#pragma once

#include <QStringList>

namespace kavrin {

class FileNotifier;

// The extensions the Import screen takes, without the dot: "wav", "aif", "aiff" and "mp3". The
// open dialogs offer them and a drop keeps only them.
const QStringList &audioFileExtensions();

// One of audioFileExtensions() after a "." at the end of the path, whatever its case.
bool isAudioFile(const QString &path);

// Appends the audio files among the dropped paths to the file list, one add per file, in the
// order given; a folder is walked depth first in the file system's own listing order. A path
// already in the list or already met in this drop is skipped, and so is a folder reached a second
// time (a link up the tree). A folder that cannot be listed ends its own walk without a word.
// Returns how many files were added.
int addDroppedFiles(const QStringList &paths, FileNotifier &files);

} // namespace kavrin
