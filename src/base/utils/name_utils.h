#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kavrin {

// Joins the parts of a bounced file's name with "_": each part trimmed of blanks and of leading
// and trailing underscores, empty parts and a part equal to the one just before it dropped, runs
// of underscores collapsed. A part never carries a folder separator into the name.
QString joinNameParts(const std::vector<std::optional<QString>> &parts);

// Keeps a bounce name within the 255-byte file-name limit, with room for a 5-byte extension,
// cutting the name and keeping `suffix` at its end.
QString clampBounceName(const QString &name, const QString &suffix);

// The longest prefix of `text` of at most `limit` UTF-8 bytes that ends on a whole code point.
QString truncateToUtf8Bytes(const QString &text, int limit);

// Display cuts, counted in UTF-16 code units.
QString shortenString(const QString &text, int n);
QString shortenStringBackward(const QString &text, int n);

// The text before the last "."; the whole text when it holds none.
QString stripFileExtension(const QString &fileName);

// Applies a renaming style ("1" Title Casing, "2" UPPERCASE, "3" Capitalize: the first letter,
// "4" lowercase) to a track name, keeping a trailing channel marker such as "_L" or " r" apart and
// upper-casing it.
QString formatTrackName(const QString &name, const QString &style);

// Whether `remote` is a newer dotted version than `current`; non-numeric pieces count as 0.
bool isRemoteVersionNewer(const QString &current, const QString &remote);

} // namespace kavrin
