#pragma once

#include <string_view>

namespace kavrin::localserver {

// Whether `word` (lower-case ASCII letters) is a word of English: one of the build's word list
// (Debian's wamerican, names included) or a regular form of one ("shaper" of "shape", "riffed").
// A word of the language is read as written, never as a slip or a short form of an instrument.
bool isEnglishWord(std::string_view word);

// How many words the compiled-in list holds.
std::size_t englishWordCount();

} // namespace kavrin::localserver
