#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kavrin {

// One entry of the instrument word list: a name and, when `isAlternative` is set, the other spellings
// that mean the same instrument. `typeId` is the catalogue type the word stands for; empty for words
// that say nothing about the instrument ("double", "verse", ...).
struct InstrumentWord {
    std::string_view name;
    bool isAlternative;
    std::span<const std::string_view> alternatives;
    std::string_view typeId;
};

inline constexpr std::size_t kInstrumentWordCount = 171;
extern const std::array<InstrumentWord, kInstrumentWordCount> instrumentWordList;

} // namespace kavrin
