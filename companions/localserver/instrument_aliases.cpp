#include "instrument_aliases.h"

#include <algorithm>
#include <array>

namespace kavrin::localserver {

namespace {

constexpr AliasEntry extraAliasTable[] = {
    {"backing", "Backing vocal"}, {"bgvs", "Backing vocal"}, {"bvs", "Backing vocal"},
    {"kik", "Kick"}, {"kck", "Kick"}, {"bass drum", "Kick"}, {"kick drum", "Kick"},
    {"hi hats", "HiHat"},
    {"synth bass", "Bass synth"}, {"synthbass", "Bass synth"}, {"sub bass", "Bass"},
    {"subbass", "Bass"}, {"sub", "Bass"},
    {"acoustic", "Acoustic Guitar"}, {"ac guitar", "Acoustic Guitar"},
    {"elec guitar", "Electric Guitar"}, {"e guitar", "Electric Guitar"},
    {"elec piano", "Electric Piano"}, {"epiano", "Electric Piano"}, {"wurly", "Wurlitzer"},
    {"b3", "Hammond"}, {"grand", "Grand Piano"},
    {"vln", "Violin"}, {"vla", "Viola"}, {"vlc", "Cello"}, {"celli", "Cello"},
    {"contrabass", "Double Bass"},
    {"tpt", "Trumpet"}, {"trb", "Trombone"}, {"alto", "Sax"}, {"bari", "Sax"},
    {"piccolo", "Flute"}, {"glock", "Glockerenspiel"}, {"vibes", "Vibraphone"},
    {"timbale", "Percussion"}, {"impact", "SFX"}, {"whoosh", "SFX"},
    {"lead vocal", "Vocal"}, {"lead vox", "Vocal"},
    // Studio short forms of guitars, keys and synths.
    {"egtr", "Electric Guitar"}, {"e gtr", "Electric Guitar"}, {"agtr", "Acoustic Guitar"},
    {"a gtr", "Acoustic Guitar"}, {"acc gtr", "Acoustic Guitar"}, {"a guitar", "Acoustic Guitar"},
    {"ep", "Electric Piano"}, {"e piano", "Electric Piano"}, {"el piano", "Electric Piano"},
    {"keybd", "Keyboard"}, {"syn", "Synth"}, {"synth lead", "Synth"}, {"lead synth", "Synth"},
    {"seq", "Synth"}, {"syn bass", "Bass synth"}, {"bass syn", "Bass synth"},
    // Patch words; "pad", "pluck" and "arp" come from the word list.
    {"lead", "Synth"}, {"stab", "Synth"},
};

// Words naming a sound rather than an instrument: they decide only when nothing else in the name
// does, so "Lead Gtr" is a guitar and "Brass Stab" brass, while "Lead" alone is a synth lead.
constexpr std::array patchWordTable{
    std::string_view("lead"), std::string_view("pad"), std::string_view("pluck"),
    std::string_view("stab"), std::string_view("arp"),
};

constexpr std::array familyTypes{
    std::string_view("Drums"), std::string_view("Percussion"), std::string_view("Bass"),
    std::string_view("Guitar"), std::string_view("Keyboard"), std::string_view("Synth"),
    std::string_view("Strings"), std::string_view("Brass"), std::string_view("Woodwind"),
    std::string_view("Vocal"), std::string_view("SFX"), std::string_view("Horns"),
};
constexpr std::array wholeMixTypes{std::string_view("Mix"), std::string_view("Sample")};

} // namespace

std::span<const AliasEntry> extraAliases() { return extraAliasTable; }

bool isPatchWord(std::string_view lowerWord) {
    return std::find(patchWordTable.begin(), patchWordTable.end(), lowerWord) != patchWordTable.end();
}

int typeBreadth(std::string_view typeId) {
    if (std::find(wholeMixTypes.begin(), wholeMixTypes.end(), typeId) != wholeMixTypes.end()) {
        return 2;
    }
    if (std::find(familyTypes.begin(), familyTypes.end(), typeId) != familyTypes.end()) {
        return 1;
    }
    return 0;
}

} // namespace kavrin::localserver
