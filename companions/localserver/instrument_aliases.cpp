#include "instrument_aliases.h"

#include <algorithm>
#include <array>

namespace kavrin::localserver {

namespace {

constexpr AliasEntry wordListTypeTable[] = {
    {"backing vocal", "Backing vocal"}, {"BV", "Backing vocal"}, {"choir", "Backing vocal"},
    {"choirs", "Backing vocal"}, {"BVG", "Backing vocal"}, {"BGV", "Backing vocal"},
    {"Harmonies", "Backing vocal"}, {"uuhs", "Backing vocal"}, {"aahs", "Backing vocal"},
    {"oohs", "Backing vocal"}, {"adlib", "Adlib"}, {"adlibs", "Adlib"}, {"Chant", "Vocal"},
    {"bass", "Bass"}, {"808", "Bass"}, {"brass", "Brass"}, {"flugelhorn", "Flugelhorn"},
    {"french horn", "French Horn"}, {"horn", "Horns"}, {"trombone", "Trombone"},
    {"trumpet", "Trumpet"}, {"tuba", "Tuba"}, {"Drums", "Drums"}, {"Rimshot", "Rimshot"},
    {"floor", "Tom"}, {"rack", "Tom"}, {"rack tom", "Tom"}, {"floor tom", "Tom"}, {"Tom", "Tom"},
    {"China", "Cymbal"}, {"Claps", "Clap"}, {"Crash", "Crash"}, {"Cymbal", "Cymbal"},
    {"drum machine", "Drum machine"}, {"Hi Hat", "HiHat"}, {"Hat", "HiHat"}, {"Hats", "HiHat"},
    {"Kick", "Kick"}, {"BD", "Kick"}, {"Overhead", "Overhead"}, {"Ride", "Ride"},
    {"Sequencer", "Synth"}, {"Snaps", "Snap"}, {"Snare", "Snare"}, {"guitar", "Guitar"},
    {"dobro", "Dobro"}, {"acoustic guitar", "Acoustic Guitar"},
    {"electric guitar", "Electric Guitar"}, {"lap steel", "Lap steel"},
    {"nylon", "Acoustic Guitar"}, {"pedalsteel", "Lap steel"}, {"ukulele", "Ukulele"},
    {"keyboard", "Keyboard"}, {"key", "Keyboard"}, {"synth", "Synth"}, {"arp", "Synth"},
    {"pad", "Synth"}, {"clavinet", "Clavinet"}, {"Grand Piano", "Grand Piano"},
    {"hammond", "Hammond"}, {"mellotron", "Mellotron"}, {"Organ", "Organ"}, {"piano", "Piano"},
    {"pluck", "Synth"}, {"rhodes", "Rhodes"}, {"Wurlitzer", "Wurlitzer"}, {"mix", "Mix"},
    {"room", "Room"}, {"Accordion", "Accordion"}, {"melodica", "Melodica"},
    {"theremin", "Theremin"}, {"Percussions", "Percussion"}, {"afoxe", "Afoxé"},
    {"agogo", "Agogo"}, {"bombo", "Bombo"}, {"cabasa", "Cabasa"}, {"cajon", "Cajon"},
    {"castanet", "Castanet"}, {"clave", "Clave"}, {"conga", "Conga"}, {"cowbell", "Cowbell"},
    {"cuica", "Cuica"}, {"cunono", "Cunono"}, {"glockenspiel", "Glockerenspiel"},
    {"guasa", "Guasa"}, {"guiro", "Guiro"}, {"llenties", "Llenties"}, {"maraca", "Maraca"},
    {"maracas", "Maraca"}, {"marimba", "Marimba"}, {"ocarina", "Ocarina"},
    {"ocarinas", "Ocarina"}, {"paliteo", "Paliteo"}, {"pandeirola", "Pandeirola"},
    {"pandero", "Pandero"}, {"shaker", "Shaker"}, {"stomps", "Stomps"},
    {"Tamborim", "Percussion"}, {"tambourine", "Tambourine"}, {"timpani", "Timpani"},
    {"triangle", "Triangle"}, {"vibraphone", "Vibraphone"}, {"whistle", "Whistle"},
    {"woodblock", "Wood block"}, {"woodblocks", "Wood block"}, {"Mallet", "Percussion"},
    {"Xylophone", "Xylophone"}, {"sfx", "SFX"}, {"glitch", "SFX"}, {"shout", "Vocal"},
    {"alarm", "SFX"}, {"animal", "SFX"}, {"bells", "Bell"}, {"bleep", "SFX"},
    {"cartoon", "SFX"}, {"crowd", "SFX"}, {"dialogue", "SFX"}, {"door", "SFX"},
    {"Downlifter", "SFX"}, {"explosion", "SFX"}, {"foley", "SFX"}, {"grain", "SFX"},
    {"gun", "SFX"}, {"money", "SFX"}, {"Riser", "SFX"}, {"sci-fi", "SFX"}, {"siren", "SFX"},
    {"static", "SFX"}, {"Sweep", "SFX"}, {"textures", "SFX"}, {"train", "SFX"},
    {"Uplifter", "SFX"}, {"vehicle", "SFX"}, {"weather", "SFX"}, {"Strings", "Strings"},
    {"upright", "Double Bass"}, {"balalaika", "Balalaika"}, {"banjo", "Banjo"},
    {"cello", "Cello"}, {"dulcimer", "Dulcimer"}, {"erhu", "Erhu"}, {"guzheng", "Guzheng"},
    {"harp", "Harp"}, {"hurdy gurdy", "Hurdy Gurdy"}, {"koto", "Koto"},
    {"mandolin", "Mandolin"}, {"nyckelharpa", "Nyckelharpa"}, {"oud", "Oud"}, {"pipa", "Pipa"},
    {"shamisen", "Shamisen"}, {"sitar", "Sitar"}, {"viola", "Viola"}, {"violin", "Violin"},
    {"vocal", "Vocal"}, {"Growl", "Vocal"}, {"falsetto", "Vocal"}, {"LV", "Vocal"},
    {"whisper", "Vocal"}, {"woodwind", "Woodwind"}, {"tenor", "Sax"}, {"bagpipes", "Bagpipes"},
    {"clarinet", "Clarinet"}, {"flute", "Flute"}, {"harmonica", "Harmonica"}, {"oboe", "Oboe"},
    {"bassoon", "Bassoon"}, {"Sax", "Sax"},
};

constexpr AliasEntry extraAliasTable[] = {
    {"backing", "Backing vocal"}, {"bgvs", "Backing vocal"}, {"bvs", "Backing vocal"},
    {"kik", "Kick"}, {"kck", "Kick"}, {"bass drum", "Kick"}, {"kick drum", "Kick"},
    {"hi hats", "HiHat"}, {"hi-hat", "HiHat"},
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
};

constexpr std::array familyTypes{
    std::string_view("Drums"), std::string_view("Percussion"), std::string_view("Bass"),
    std::string_view("Guitar"), std::string_view("Keyboard"), std::string_view("Synth"),
    std::string_view("Strings"), std::string_view("Brass"), std::string_view("Woodwind"),
    std::string_view("Vocal"), std::string_view("SFX"), std::string_view("Horns"),
};
constexpr std::array wholeMixTypes{std::string_view("Mix"), std::string_view("Sample")};

} // namespace

std::span<const AliasEntry> wordListTypes() { return wordListTypeTable; }

std::span<const AliasEntry> extraAliases() { return extraAliasTable; }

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
