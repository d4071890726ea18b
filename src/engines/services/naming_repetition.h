#pragma once

#include "models/import/instrument_words.h"

#include <QString>
#include <QStringList>

namespace kavrin {

// What the names of dropped files have in common: the longest shared phrase that holds no instrument
// word (a phrase with a blank preferred), else the name of the first instrument every file names,
// else "". Takes display names; a path counts by its last segment.
QString haveNamingRepetition(const QStringList &fileNames);

// The name in lower case with every whole-word occurrence of `oldToken` (not touching a letter a-z
// or digit) replaced by `newToken` in lower case. The token matches literally.
QString swapInstrumentTypeToken(const QString &name, const QString &oldToken, const QString &newToken);

} // namespace kavrin
