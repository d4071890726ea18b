/*
 * Holds constant data only: private arrays of spellings, and the public table whose rows point
 * into them. The number in an array's name is the zero-based position of its row, so alt16 belongs
 * to "bass", the seventeenth row. The compiler does not check that link, and a row inserted in the
 * middle puts the later numbers out of step, though the spans still refer to the right arrays by
 * name. Nothing here folds case, strips plurals or joins words, so variants are written out one by
 * one, in mixed case.
 */
#include "models/import/instrument_words.h"

namespace kavrin {

namespace {

// The size of each array is written by hand. One spelling too many does not compile, but a size
// larger than the list leaves empty strings at the end, which would then count as spellings, so
// change both together. These arrays live as long as the program, which the spans in the table
// rely on.
constexpr std::array<std::string_view, 10> alt0{"backing vox", "backingvox", "backing voice", "backingvoice", "backing vocal", "backingvocal", "Backingvocals", "backing voices", "backingvoices", "backing vocals"};
// Both word orders are listed because a spelling is one fixed string. Each contains "vox", which
// alone is a spelling of "vocal", yet here the type is Backing vocal.
constexpr std::array<std::string_view, 2> alt1{"vox bv", "bv vox"};
// Its row has an empty type id, so "dbl" is a known word that names no instrument.
constexpr std::array<std::string_view, 1> alt6{"dbl"};
// Singular and plural have a row each here, both giving Adlib, and each row carries only its own
// spaced form.
constexpr std::array<std::string_view, 1> alt13{"ad lib"};
constexpr std::array<std::string_view, 1> alt14{"ad libs"};
// "bass guitar" and "bass gtr" contain words that the "guitar" row gives to Guitar; as whole
// spellings they mean Bass.
constexpr std::array<std::string_view, 5> alt16{"bass guitar", "bassguitar", "bass gtr", "bassgtr", "bs"};
constexpr std::array<std::string_view, 3> alt20{"french horns", "frenchhorn", "frenchhorns"};
constexpr std::array<std::string_view, 1> alt21{"horns"};
constexpr std::array<std::string_view, 1> alt22{"tbn"};
// "drum" is also the first word of "drum machine", which has a row and a type of its own.
constexpr std::array<std::string_view, 3> alt25{"Drms", "drm", "drum"};
constexpr std::array<std::string_view, 1> alt26{"rim"};
// The bare words "rack" and "floor" have rows of their own that also give Tom, so the long and
// short forms agree.
constexpr std::array<std::string_view, 3> alt29{"racktom", "tom rack", "tomrack"};
constexpr std::array<std::string_view, 3> alt30{"floortom", "tom floor", "tomfloor"};
constexpr std::array<std::string_view, 1> alt33{"Clap"};
constexpr std::array<std::string_view, 1> alt35{"cym"};
// The type id is "HiHat", without a space, unlike the row's name "Hi Hat". "Hat" and "Hats" are
// separate rows with the same id.
constexpr std::array<std::string_view, 4> alt37{"Hi Hats", "hihats", "hihat", "hh"};
// "ohs" also occurs inside "oohs", a row of its own that gives Backing vocal, so the two agree
// only when compared as whole words.
constexpr std::array<std::string_view, 6> alt42{"OH", "ohv", "overheads", "ohs", "ohl", "ohr"};
constexpr std::array<std::string_view, 1> alt45{"Snap"};
constexpr std::array<std::string_view, 2> alt46{"Snr", "sn"};
// "gtr" and "gt" also occur inside the acoustic and electric spellings below, whose rows give the
// narrower types Acoustic Guitar and Electric Guitar.
constexpr std::array<std::string_view, 7> alt47{"Gtr", "guitr", "gtr", "guitrs", "guitars", "guit", "gt"};
constexpr std::array<std::string_view, 2> alt49{"acgtr", "ac gtr"};
constexpr std::array<std::string_view, 4> alt50{"elgtr", "el gtr", "elecgtr", "elec gtr"};
constexpr std::array<std::string_view, 1> alt51{"lapsteel"};
// Pedal steel shares the type id "Lap steel" with the row for lap steel.
constexpr std::array<std::string_view, 1> alt53{"pedal steel"};
constexpr std::array<std::string_view, 4> alt55{"Kbd", "keys", "kbds", "keyboards"};
constexpr std::array<std::string_view, 2> alt57{"synthesizer", "synthesizers"};
// "clav" means Clavinet, while "clave" and "claves", which begin with the same letters, mean the
// percussion type Clave.
constexpr std::array<std::string_view, 1> alt60{"clav"};
constexpr std::array<std::string_view, 1> alt61{"grandpiano"};
constexpr std::array<std::string_view, 1> alt65{"pno"};
constexpr std::array<std::string_view, 1> alt68{"wurli"};
constexpr std::array<std::string_view, 3> alt74{"perc", "percs", "percussion"};
constexpr std::array<std::string_view, 1> alt81{"claves"};
// "tamb" gives Tambourine, but "Tamborim", which starts the same way, has its own row and gives
// Percussion.
constexpr std::array<std::string_view, 1> alt101{"tamb"};
constexpr std::array<std::string_view, 2> alt103{"triangolo", "triangulo"};
// Shares the type SFX with many rows that name a single effect, such as "Riser" and "siren".
constexpr std::array<std::string_view, 1> alt110{"Fx"};
// "bell" is also the end of "cowbell", which has its own row and type.
constexpr std::array<std::string_view, 1> alt115{"bell"};
constexpr std::array<std::string_view, 3> alt137{"Strs", "str", "string"};
constexpr std::array<std::string_view, 1> alt148{"mando"};
// "voc", "voice" and others here are also parts of the backing spellings in alt0, which lead to a
// different type.
constexpr std::array<std::string_view, 7> alt156{"Vox", "vocs", "voice", "vocals", "voxes", "voices", "voc"};
constexpr std::array<std::string_view, 1> alt162{"woodwinds"};
constexpr std::array<std::string_view, 1> alt164{"Bagpipe"};
// A pan flute counts as a plain Flute.
constexpr std::array<std::string_view, 1> alt166{"pan flute"};
constexpr std::array<std::string_view, 1> alt170{"Saxophone"};

} // namespace

// The header's extern declaration is what gives this const table external linkage, so the include
// above must stay. The row count is fixed by kInstrumentWordCount: an extra row does not compile
// until the constant is raised, while a removed row leaves a blank one at the end unless it is
// lowered. The last field holds a catalogue id, not a display name, hence "Backing vocal" with a
// small v; findBuiltInType matches exactly, so copy ids letter for letter. Several words may share
// one id: "maraca" and "maracas" both give "Maraca".
const std::array<InstrumentWord, kInstrumentWordCount> instrumentWordList{{
    {"backing vocal", true, alt0, "Backing vocal"},
    {"BV", true, alt1, "Backing vocal"},
    {"choir", false, {}, "Backing vocal"},
    {"choirs", false, {}, "Backing vocal"},
    {"BVG", false, {}, "Backing vocal"},
    {"BGV", false, {}, "Backing vocal"},
    {"double", true, alt6, {}},
    {"Harmonies", false, {}, "Backing vocal"},
    {"breath", false, {}, {}},
    {"chorus", false, {}, {}},
    {"uuhs", false, {}, "Backing vocal"},
    {"aahs", false, {}, "Backing vocal"},
    {"oohs", false, {}, "Backing vocal"},
    {"adlib", true, alt13, "Adlib"},
    {"adlibs", true, alt14, "Adlib"},
    {"Chant", false, {}, "Vocal"},
    {"bass", true, alt16, "Bass"},
    {"808", false, {}, "Bass"},
    {"brass", false, {}, "Brass"},
    {"flugelhorn", false, {}, "Flugelhorn"},
    {"french horn", true, alt20, "French Horn"},
    {"horn", true, alt21, "Horns"},
    {"trombone", true, alt22, "Trombone"},
    {"trumpet", false, {}, "Trumpet"},
    {"tuba", false, {}, "Tuba"},
    {"Drums", true, alt25, "Drums"},
    {"Rimshot", true, alt26, "Rimshot"},
    {"floor", false, {}, "Tom"},
    {"rack", false, {}, "Tom"},
    {"rack tom", true, alt29, "Tom"},
    {"floor tom", true, alt30, "Tom"},
    {"Tom", false, {}, "Tom"},
    {"China", false, {}, "Cymbal"},
    {"Claps", true, alt33, "Clap"},
    {"Crash", false, {}, "Crash"},
    {"Cymbal", true, alt35, "Cymbal"},
    {"drum machine", false, {}, "Drum machine"},
    {"Hi Hat", true, alt37, "HiHat"},
    {"Hat", false, {}, "HiHat"},
    {"Hats", false, {}, "HiHat"},
    {"Kick", false, {}, "Kick"},
    {"BD", false, {}, "Kick"},
    {"Overhead", true, alt42, "Overhead"},
    {"Ride", false, {}, "Ride"},
    {"Sequencer", false, {}, "Synth"},
    {"Snaps", true, alt45, "Snap"},
    {"Snare", true, alt46, "Snare"},
    {"guitar", true, alt47, "Guitar"},
    {"dobro", false, {}, "Dobro"},
    {"acoustic guitar", true, alt49, "Acoustic Guitar"},
    {"electric guitar", true, alt50, "Electric Guitar"},
    {"lap steel", true, alt51, "Lap steel"},
    {"nylon", false, {}, "Acoustic Guitar"},
    {"pedalsteel", true, alt53, "Lap steel"},
    {"ukulele", false, {}, "Ukulele"},
    {"keyboard", true, alt55, "Keyboard"},
    {"key", false, {}, "Keyboard"},
    {"synth", true, alt57, "Synth"},
    {"arp", false, {}, "Synth"},
    {"pad", false, {}, "Synth"},
    {"clavinet", true, alt60, "Clavinet"},
    {"Grand Piano", true, alt61, "Grand Piano"},
    {"hammond", false, {}, "Hammond"},
    {"mellotron", false, {}, "Mellotron"},
    {"Organ", false, {}, "Organ"},
    {"piano", true, alt65, "Piano"},
    {"pluck", false, {}, "Synth"},
    {"rhodes", false, {}, "Rhodes"},
    {"Wurlitzer", true, alt68, "Wurlitzer"},
    {"mix", false, {}, "Mix"},
    {"room", false, {}, "Room"},
    {"Accordion", false, {}, "Accordion"},
    {"melodica", false, {}, "Melodica"},
    {"theremin", false, {}, "Theremin"},
    {"Percussions", true, alt74, "Percussion"},
    {"afoxe", false, {}, "Afoxé"},
    {"agogo", false, {}, "Agogo"},
    {"bombo", false, {}, "Bombo"},
    {"cabasa", false, {}, "Cabasa"},
    {"cajon", false, {}, "Cajon"},
    {"castanet", false, {}, "Castanet"},
    {"clave", true, alt81, "Clave"},
    {"conga", false, {}, "Conga"},
    {"cowbell", false, {}, "Cowbell"},
    {"cuica", false, {}, "Cuica"},
    {"cunono", false, {}, "Cunono"},
    {"glockenspiel", false, {}, "Glockerenspiel"},
    {"guasa", false, {}, "Guasa"},
    {"guiro", false, {}, "Guiro"},
    {"llenties", false, {}, "Llenties"},
    {"maraca", false, {}, "Maraca"},
    {"maracas", false, {}, "Maraca"},
    {"marimba", false, {}, "Marimba"},
    {"ocarina", false, {}, "Ocarina"},
    {"ocarinas", false, {}, "Ocarina"},
    {"paliteo", false, {}, "Paliteo"},
    {"pandeirola", false, {}, "Pandeirola"},
    {"pandero", false, {}, "Pandero"},
    {"shaker", false, {}, "Shaker"},
    {"stomps", false, {}, "Stomps"},
    {"Tamborim", false, {}, "Percussion"},
    {"tambourine", true, alt101, "Tambourine"},
    {"timpani", false, {}, "Timpani"},
    {"triangle", true, alt103, "Triangle"},
    {"vibraphone", false, {}, "Vibraphone"},
    {"whistle", false, {}, "Whistle"},
    {"woodblock", false, {}, "Wood block"},
    {"woodblocks", false, {}, "Wood block"},
    {"Mallet", false, {}, "Percussion"},
    {"Xylophone", false, {}, "Xylophone"},
    {"sfx", true, alt110, "SFX"},
    {"glitch", false, {}, "SFX"},
    {"shout", false, {}, "Vocal"},
    {"alarm", false, {}, "SFX"},
    {"animal", false, {}, "SFX"},
    {"bells", true, alt115, "Bell"},
    {"bleep", false, {}, "SFX"},
    {"cartoon", false, {}, "SFX"},
    {"crowd", false, {}, "SFX"},
    {"dialogue", false, {}, "SFX"},
    {"door", false, {}, "SFX"},
    {"Downlifter", false, {}, "SFX"},
    {"explosion", false, {}, "SFX"},
    {"foley", false, {}, "SFX"},
    {"grain", false, {}, "SFX"},
    {"gun", false, {}, "SFX"},
    {"money", false, {}, "SFX"},
    {"Riser", false, {}, "SFX"},
    {"sci-fi", false, {}, "SFX"},
    {"siren", false, {}, "SFX"},
    {"static", false, {}, "SFX"},
    {"Sweep", true, {}, "SFX"},
    {"textures", false, {}, "SFX"},
    {"train", false, {}, "SFX"},
    {"Uplifter", false, {}, "SFX"},
    {"vehicle", false, {}, "SFX"},
    {"weather", false, {}, "SFX"},
    {"Strings", true, alt137, "Strings"},
    {"upright", false, {}, "Double Bass"},
    {"balalaika", false, {}, "Balalaika"},
    {"banjo", false, {}, "Banjo"},
    {"cello", false, {}, "Cello"},
    {"dulcimer", false, {}, "Dulcimer"},
    {"erhu", false, {}, "Erhu"},
    {"guzheng", false, {}, "Guzheng"},
    {"harp", false, {}, "Harp"},
    {"hurdy gurdy", false, {}, "Hurdy Gurdy"},
    {"koto", false, {}, "Koto"},
    {"mandolin", true, alt148, "Mandolin"},
    {"nyckelharpa", false, {}, "Nyckelharpa"},
    {"oud", false, {}, "Oud"},
    {"pipa", false, {}, "Pipa"},
    {"shamisen", false, {}, "Shamisen"},
    {"sitar", false, {}, "Sitar"},
    {"viola", false, {}, "Viola"},
    {"violin", false, {}, "Violin"},
    {"vocal", true, alt156, "Vocal"},
    {"verse", false, {}, {}},
    {"Growl", false, {}, "Vocal"},
    {"falsetto", false, {}, "Vocal"},
    {"LV", false, {}, "Vocal"},
    {"whisper", false, {}, "Vocal"},
    {"woodwind", true, alt162, "Woodwind"},
    {"tenor", false, {}, "Sax"},
    {"bagpipes", true, alt164, "Bagpipes"},
    {"clarinet", false, {}, "Clarinet"},
    {"flute", true, alt166, "Flute"},
    {"harmonica", false, {}, "Harmonica"},
    {"oboe", false, {}, "Oboe"},
    {"bassoon", false, {}, "Bassoon"},
    {"Sax", true, alt170, "Sax"},
}};

} // namespace kavrin
