#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin::localserver {

// Pieces of a word in one script each, at changes between Latin, Cyrillic, kana, Han (with the
// hiragana written beside it), Hangul and other scripts, and without the punctuation of CJK text
// ("ギター・Solo" gives ギター and Solo). A word all in Latin letters comes back whole.
std::vector<std::string> scriptRuns(std::string_view word);

// Whether the text holds a letter of a script other than Latin.
bool holdsOtherScript(std::string_view text);

// Whether the text is all Han characters (with hiragana), written without blanks between words.
bool writtenInHan(std::string_view text);

// The text in Unicode case folding ("Гитара" as "гитара"), for words matched as written.
std::string foldedCase(std::string_view text);

// The word in lower-case ASCII letters and digits through ICU's "Any-Latin; Latin-ASCII" (after
// NFKC, without the long-vowel mark of kana): "ギター" as "gita", "Гитара" as "gitara", "기타" as
// "gita". Marks the transliteration leaves between syllables are dropped; empty where ICU can't.
std::string latinSpelling(std::string_view word);

} // namespace kavrin::localserver
