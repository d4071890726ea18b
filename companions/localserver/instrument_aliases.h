#pragma once

#include <span>
#include <string_view>

namespace kavrin::localserver {

// One spelling found in stem names and the catalogue type id it means. Several words may share a
// type; a phrase with blanks is matched as consecutive words.
struct AliasEntry {
    std::string_view alias;
    std::string_view typeId;
};

// Spellings of our own beyond the catalogue and the word list.
std::span<const AliasEntry> extraAliases();

// Whether a lower-cased word names a kind of sound (lead, pad, pluck...) rather than an
// instrument. An alias made only of such words ranks after every other alias.
bool isPatchWord(std::string_view lowerWord);

// How broad a type is: 0 a particular instrument, 1 a family ("Drums", "Vocal"), 2 a whole mix or
// sample. When a name holds several aliases of as many words, the narrower type wins, so "BV Vocal"
// is a backing vocal and "Drums Kick" a kick.
int typeBreadth(std::string_view typeId);

} // namespace kavrin::localserver
