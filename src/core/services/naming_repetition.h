#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <span>
#include <string_view>

namespace kavrin {

// One entry of the instrument word list: a name and, when `isAlternative` is set, the other spellings
// that mean the same instrument.
struct InstrumentWord {
    std::string_view name;
    bool isAlternative;
    std::span<const std::string_view> alternatives;
};

inline constexpr std::size_t kInstrumentWordCount = 171;
extern const std::array<InstrumentWord, kInstrumentWordCount> instrumentWordList;

// What the names of dropped files have in common: the longest shared phrase that holds no instrument
// word (a phrase with a blank preferred), else the name of the first instrument every file names,
// else "". Takes display names; a path counts by its last segment.
QString haveNamingRepetition(const QStringList &fileNames);

// The name in lower case with every whole-word occurrence of `oldToken` (not touching a letter a-z
// or digit) replaced by `newToken` in lower case. The token matches literally.
QString swapInstrumentTypeToken(const QString &name, const QString &oldToken, const QString &newToken);

} // namespace kavrin
