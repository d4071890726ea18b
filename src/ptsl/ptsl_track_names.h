#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <string>

namespace kavrin {

// The non-empty text names of a GetTrackList answer's tracks, read straight from its text without
// building it: a whole session's list comes back for every name made unique, and only the names
// count. Absent when the text is not a JSON object with a "track_list" list (nested no deeper than
// any answer may be); decoding it then tells what is wrong.
std::optional<QSet<QString>> ptslTrackNamesOf(const std::string &answerText);

} // namespace kavrin
