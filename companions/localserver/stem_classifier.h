#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin::localserver {

struct StemClassification {
    std::string instrument; // a catalogue type id, or "others"
    std::string category;   // the template class holding that type, or "others"
    std::string name;       // the cleaned track name
};

// Splits a file name into words: at separators and punctuation, between letters and digits and at
// camelCase boundaries ("LeadVox02" gives Lead, Vox, 02). The audio extension is dropped first.
std::vector<std::string> stemWords(std::string_view fileName);

// A word as the classifier matches it: lower case without accents ("Sång" as "sang"), or in another
// script case-folded ("Гитара" as "гитара").
std::string stemWordKey(std::string_view word);

// What the classifier may read into a name beyond its written words.
struct StemReading {
    bool typos = true; // a misspelled word as the one known word it is a slip or sound-alike of
};

// Loads every table a classification reads (the vocabulary, the English word list, the
// transliterator); whether all of them loaded.
bool loadStemTables();

// Classifies a stem by its file name. `repetition` is the phrase every dropped file shares (a song
// name, say); it is left out of matching and of the name unless it is itself what names the
// instrument (files kick_1, kick_2 share "kick").
StemClassification classifyStem(std::string_view fileName, std::string_view repetition, StemReading reading = {});

// The name for a stem the user gave an instrument type of their own: the cleaned words with that
// type's name as the instrument word. It replaces the words that spell it (in any blanks, case or
// order of its pieces), else the catalogue word the name holds, else it comes first. Numbering and
// a trailing L/R stay.
std::string refreshedStemName(std::string_view fileName, std::string_view instrumentName);

} // namespace kavrin::localserver
