#pragma once

#include <QString>

namespace kavrin {

// The hidden folder in the parent of the user's Documents folder: one folder per installed
// version, holding the companion programs of that version, and the updater's staging.
QString zeltaFolder(const QString &home);
// "<home>/.zelta/<version>".
QString companionFolder(const QString &home, const QString &version);

// Whether a version text can name a folder of its own: letters, digits, ".", "-" and "_", never
// empty, hidden or able to climb out of the folder it is put in.
bool isVersionFolderName(const QString &version);

} // namespace kavrin
