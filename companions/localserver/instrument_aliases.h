#pragma once

#include <span>
#include <string_view>

namespace kavrin::localserver {

// How strongly a spelling speaks for its type when a name holds several (stem_vocabulary.txt
// explains each).
enum class WordKind { word, shortForm, qualifier, modifier, role, patch, gesture, neutral, numberTag };

// One spelling found in stem names and the catalogue type id it means (empty for a neutral word).
// Several spellings may share a type; a spelling with blanks is matched as consecutive words.
struct VocabularyEntry {
    std::string_view spelling;
    std::string_view typeId;
    WordKind kind = WordKind::word;
};

// The vocabulary of stem names beyond the catalogue and the word list, in file order: read from
// the table compiled into the program, once. Lines that don't read as an entry are left out.
std::span<const VocabularyEntry> stemVocabulary();

// The lines of that table left out because they don't read as "kind | type | spellings".
std::span<const std::string_view> unreadVocabularyLines();

// How broad a type is: 0 a particular instrument, 1 a family ("Drums", "Vocal"), 2 a whole mix or
// sample. When a name holds several aliases of as many words, the narrower type wins, so "BV Vocal"
// is a backing vocal and "Drums Kick" a kick.
int typeBreadth(std::string_view typeId);

} // namespace kavrin::localserver
