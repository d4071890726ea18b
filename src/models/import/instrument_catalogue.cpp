/*
 * Holds the instrument types, colour palettes and template classes as compile-time tables, with
 * two linear searches by type id. Template classes take their colour from a palette cell and refer
 * to a list of type ids, which are matched by exact text. Positions matter as well as contents,
 * and the static assertions stop the build when certain entries move or change.
 */
#include "models/import/instrument_catalogue.h"

#include <algorithm>

namespace kavrin {

namespace {

using namespace std::string_view_literals;

// Gives an entry the same text in both fields; an entry whose two texts differ, such as "Backing
// vocal" with "Backing Vocal", is written out in full.
constexpr CatalogueType same(std::string_view id) { return {id, id}; }

} // namespace

// The list and kBuiltInTypeCount must change together: too many entries don't compile, while too
// few leave empty ones at the end. "Clap" stands here twice, at 43 and 115, so an id alone does
// not identify a position.
constexpr std::array<CatalogueType, kBuiltInTypeCount> builtInInstrumentTypes{{
    same("Percussion"), same("Cymbal"), same("Shaker"), same("Ride"), same("Bell"),
    same("Tambourine"), same("Conga"), same("Chime"), same("Bongo"), same("Cabasa"),
    same("Clave"), same("Cowbell"), same("Maraca"), same("Triangle"), same("Wood block"),
    same("Marimba"), same("Xylophone"), same("Guasa"), same("Cunono"), same("Paliteo"),
    same("Bombo"), same("Stomps"), same("Pandeirola"), same("Afoxé"), same("Cuica"),
    same("Cajon"), same("Llenties"), same("Timpani"), same("Guiro"), same("Castanet"),
    same("Vibraphone"), same("Glockerenspiel"), same("Pandero"), same("Agogo"), same("Ocarina"),
    same("Darbuka"), same("Tubular bells"), same("Drums"), same("Overhead"), same("Kick"),
    same("Snare"), same("HiHat"), same("Tom"), same("Clap"), same("Crash"),
    same("Rimshot"), same("Bass"), same("Bass synth"), same("Guitar"), same("Acoustic Guitar"),
    same("Electric Guitar"), same("Dobro"), same("Lap steel"), same("Ukulele"), same("Piano"),
    same("Keyboard"), same("Hammond"), same("Clavinet"), same("Mellotron"), same("Wurlitzer"),
    same("Grand Piano"), same("Rhodes"), same("Electric Piano"), same("Organ"),
    same("Electric Organ"), same("Harpsichord"), same("Synth"), same("Strings"), same("Violin"),
    same("Viola"), same("Cello"), same("Harp"), same("Double Bass"), same("Banjo"),
    same("Mandolin"), same("Dulcimer"), same("Balalaika"), same("Guzheng"), same("Koto"),
    same("Shamisen"), same("Pipa"), same("Erhu"), same("Nyckelharpa"), same("Hurdy Gurdy"),
    same("Oud"), same("Sitar"), same("Flute"), same("Bass Flute"), same("Clarinet"),
    same("Oboe"), same("Bassoon"), same("Bagpipes"), same("Harmonica"), same("Sax"),
    same("Brass"), same("Trumpet"), same("Trombone"), same("Woodwind"), same("French Horn"),
    same("Tuba"), same("Bass tuba"), same("Horns"), same("SFX"), same("Vocal"),
    same("Adlib"), same("Whistle"), {"Backing vocal", "Backing Vocal"}, same("Drum machine"),
    same("Room"), same("Mix"), same("Sample"), same("Melodica"), same("Theremin"),
    same("Accordion"), same("Snap"), same("Clap"),
}};

// Indexed [row][column] from zero, with 23 columns of opaque ARGB values. A column keeps roughly
// one hue and darkens downwards: column 0 goes from 0xFF2D2FF3 through 0xFF201D94 to 0xFF171052.
// Template classes name their cell by position, so moving a colour recolours them. Row 0 holds one
// green in both columns 14 and 15, so a search by value can't tell those two cells apart.
constexpr ClassColorPalette classColorPalette{{
    {0xFF2D2FF3, 0xFF5230F3, 0xFF8331F3, 0xFFC034F4, 0xFFBE28B3, 0xFFBD1F7A, 0xFFBD1949, 0xFFBC1516,
     0xFFBD1916, 0xFFBB471B, 0xFFB97C25, 0xFFB5BC31, 0xFF74BC2F, 0xFF33BE2E, 0xFF00BE2D, 0xFF00BE2D,
     0xFF00BE53, 0xFF00BB80, 0xFF00BBB8, 0xFF00B9F8, 0xFF077AF5, 0xFF1F43F4, 0xFF202FF3},
    {0xFF201D94, 0xFF331D94, 0xFF501E94, 0xFF6E1F95, 0xFF761B7A, 0xFF751559, 0xFF74113C, 0xFF740C11,
     0xFF741111, 0xFF732A14, 0xFF724718, 0xFF7D7421, 0xFF57741F, 0xFF36741F, 0xFF11741E, 0xFF00741E,
     0xFF007432, 0xFF007449, 0xFF008072, 0xFF008297, 0xFF005E96, 0xFF133E94, 0xFF182194},
    {0xFF171052, 0xFF201052, 0xFF2E1152, 0xFF3C1152, 0xFF45104B, 0xFF410C38, 0xFF41082A, 0xFF41040F,
     0xFF410E0F, 0xFF401A10, 0xFF402712, 0xFF4E4317, 0xFF394015, 0xFF284115, 0xFF194115, 0xFF034214,
     0xFF00411E, 0xFF004129, 0xFF004F43, 0xFF004F53, 0xFF0A3E53, 0xFF102E52, 0xFF122052},
}};

// A copy of classColorPalette, made at compile time, with one cell changed: row 0, column 15
// becomes 0xFF00BE3D and so differs from its neighbour in column 14. Other edits to the base table
// carry over here by themselves.
constexpr ClassColorPalette proToolsPickerPalette = [] {
    ClassColorPalette palette = classColorPalette;
    palette[0][15] = 0xFF00BE3D;
    return palette;
}();

// Four rows of 24 columns, against three of 23 in classColorPalette. The cells don't correspond,
// so a row and column taken from one table must not be used in the other.
constexpr LogicColorPalette logicPickerPalette{{
    {0xFFCC331B, 0xFFCA4E1E, 0xFFC86F23, 0xFFC5992A, 0xFFC2C231, 0xFF95C230, 0xFF67C330, 0xFF37C22E,
     0xFF00C23C, 0xFF00C259, 0xFF00C279, 0xFF00C29C, 0xFF00C3C1, 0xFF00B9D2, 0xFF2B96CE, 0xFF3581D3,
     0xFF3E67D6, 0xFF4578DB, 0xFF413DCD, 0xFF5839CB, 0xFF7234C9, 0xFF8D2BC5, 0xFFA414BD, 0xFFCD12BD},
    {0xFFA0321E, 0xFF9F471F, 0xFF9D5E23, 0xFF9C7C27, 0xFF98992C, 0xFF78992B, 0xFF59992B, 0xFF389A2A,
     0xFF009936, 0xFF00984D, 0xFF009964, 0xFF01997F, 0xFF009A98, 0xFF00A2B7, 0xFF297CA6, 0xFF376FAB,
     0xFF3D5BAD, 0xFF4369BB, 0xFF3D3BA2, 0xFF4E379F, 0xFF5F329D, 0xFF752C9D, 0xFF831A94, 0xFFA11A95},
    {0xFF762D1F, 0xFF753A20, 0xFF754C22, 0xFF735E23, 0xFF717126, 0xFF5D7126, 0xFF477126, 0xFF327125,
     0xFF01712E, 0xFF01713F, 0xFF00724E, 0xFF007260, 0xFF007271, 0xFF037C92, 0xFF29627F, 0xFF325982,
     0xFF374C85, 0xFF3C579B, 0xFF353376, 0xFF413176, 0xFF4C2E74, 0xFF5A2A74, 0xFF631C6F, 0xFF771C6F},
    {0xFF50251B, 0xFF502C1D, 0xFF4E361D, 0xFF4E421E, 0xFF4C4C20, 0xFF404D1F, 0xFF344D1F, 0xFF284D1F,
     0xFF0A4C25, 0xFF0B4D2F, 0xFF0C4D38, 0xFF0C4D43, 0xFF0C4D4C, 0xFF185562, 0xFF234859, 0xFF2A425C,
     0xFF2B385C, 0xFF314067, 0xFF29284F, 0xFF30284F, 0xFF39264F, 0xFF3F224D, 0xFF441A4A, 0xFF511A4B},
}};

namespace {

// "Ride" belongs to the drums list, although the type table has it among the percussion. An id
// should stand in one list only, as templateClassOfType() stops at the first class that holds it.
constexpr std::array percussionTypes{
    "Percussion"sv, "Cymbal"sv, "Shaker"sv, "Bell"sv, "Tambourine"sv, "Conga"sv, "Chime"sv,
    "Bongo"sv, "Cabasa"sv, "Clave"sv, "Cowbell"sv, "Maraca"sv, "Triangle"sv, "Wood block"sv,
    "Marimba"sv, "Xylophone"sv, "Guasa"sv, "Cunono"sv, "Paliteo"sv, "Bombo"sv, "Darbuka"sv,
    "Tubular bells"sv, "Stomps"sv, "Pandeirola"sv, "Afoxé"sv, "Cuica"sv, "Cajon"sv, "Llenties"sv,
    "Timpani"sv, "Guiro"sv, "Castanet"sv, "Vibraphone"sv, "Glockerenspiel"sv, "Pandero"sv,
    "Agogo"sv, "Ocarina"sv};
constexpr std::array drumsTypes{"Drums"sv, "Overhead"sv, "Kick"sv, "Snare"sv, "HiHat"sv,
                                "Ride"sv, "Tom"sv, "Clap"sv, "Crash"sv, "Rimshot"sv};
constexpr std::array bassTypes{"Bass"sv, "Bass synth"sv};
constexpr std::array guitarsTypes{"Guitar"sv, "Acoustic Guitar"sv, "Electric Guitar"sv,
                                  "Dobro"sv, "Lap steel"sv, "Ukulele"sv};
constexpr std::array synthTypes{"Synth"sv};
constexpr std::array keyboardsTypes{"Piano"sv, "Keyboard"sv, "Hammond"sv, "Clavinet"sv,
                                    "Mellotron"sv, "Wurlitzer"sv, "Grand Piano"sv, "Rhodes"sv,
                                    "Electric Piano"sv, "Organ"sv, "Electric Organ"sv,
                                    "Harpsichord"sv};
// "Flugelhorn" is a template member without a catalogue entry.
constexpr std::array brassTypes{"Trumpet"sv, "Brass"sv, "Trombone"sv, "French Horn"sv,
                                "Flugelhorn"sv, "Tuba"sv, "Bass tuba"sv, "Horns"sv};
constexpr std::array stringsTypes{
    "Strings"sv, "Violin"sv, "Viola"sv, "Cello"sv, "Harp"sv, "Double Bass"sv, "Banjo"sv,
    "Mandolin"sv, "Dulcimer"sv, "Balalaika"sv, "Guzheng"sv, "Koto"sv, "Shamisen"sv, "Pipa"sv,
    "Erhu"sv, "Nyckelharpa"sv, "Hurdy Gurdy"sv, "Oud"sv, "Sitar"sv};
constexpr std::array vocalsTypes{"Vocal"sv, "Adlib"sv, "Whistle"sv};
// The type id has a small "v", while the class id below is "Backing Vocal". Looking up a type by
// the class's spelling finds nothing.
constexpr std::array backingVocalTypes{"Backing vocal"sv};
constexpr std::array woodwindsTypes{"Flute"sv, "Woodwind"sv, "Bass Flute"sv, "Clarinet"sv,
                                    "Oboe"sv, "Bassoon"sv, "Bagpipes"sv, "Harmonica"sv, "Sax"sv};
constexpr std::array sfxTypes{"SFX"sv};
constexpr std::array roomTypes{"Room"sv};
constexpr std::array sampleTypes{"Sample"sv};
constexpr std::array mixTypes{"Mix"sv};

// The colour is copied from the palette cell, but the type list is only referred to by the span,
// so it must be an array that lives as long as the table, as those above do. The span also lets
// lists of different lengths share one class type. In the constexpr table below, a row or column
// outside the palette fails to compile.
constexpr TemplateClass makeTemplate(std::string_view id, int row, int column,
                           std::span<const std::string_view> types) {
    return {id, row, column, classColorPalette[row][column], types, {}};
}

} // namespace

// The numbers are the palette row and column: "Drums" at 1, 12 gets 0xFF57741F. "Room", "Sample"
// and "Mix" share cell 2, 22, so a colour does not tell which class it came from.
constexpr std::array<TemplateClass, kTemplateClassCount> templateInstrumentClasses{{
    makeTemplate("Percussion", 2, 12, percussionTypes),
    makeTemplate("Drums", 1, 12, drumsTypes),
    makeTemplate("Bass", 0, 20, bassTypes),
    makeTemplate("Guitars", 1, 14, guitarsTypes),
    makeTemplate("Synth", 1, 4, synthTypes),
    makeTemplate("Keyboards", 0, 4, keyboardsTypes),
    makeTemplate("Brass", 2, 1, brassTypes),
    makeTemplate("Strings", 2, 2, stringsTypes),
    makeTemplate("Vocals", 0, 8, vocalsTypes),
    makeTemplate("Backing Vocal", 0, 9, backingVocalTypes),
    makeTemplate("Woodwinds", 1, 2, woodwindsTypes),
    makeTemplate("SFX", 0, 11, sfxTypes),
    makeTemplate("Room", 2, 22, roomTypes),
    makeTemplate("Sample", 2, 22, sampleTypes),
    makeTemplate("Mix", 2, 22, mixTypes),
}};

// Pins both places of the repeated id. Inserting or removing a type ahead of either one shifts it
// and stops the build; new types at the end don't.
static_assert(builtInInstrumentTypes[43].id == "Clap" && builtInInstrumentTypes[115].id == "Clap");
// Holds the repeated green in place, so changing just one of the two cells in the base table stops
// the build.
static_assert(classColorPalette[0][14] == classColorPalette[0][15]);
// The default and new-class colours must be the last two cells of the picker's bottom row,
// 0xFF102E52 and 0xFF122052. Changing either the constants or those cells alone breaks the build.
static_assert(proToolsPickerPalette[2][21] == kDefaultClassColor && proToolsPickerPalette[2][22] == kNewClassColor);
// "Percussion" uses row 2, column 12. The check covers the class order, the cell numbers and the
// palette value at once, as does the next one for "Backing Vocal" at row 0, column 9.
static_assert(templateInstrumentClasses[0].color == 0xFF394015);
static_assert(templateInstrumentClasses[9].color == 0xFFBB471B);

// The first match wins, so "Clap" gives the entry at 43 and never the one at 115. Case counts:
// "hihat" doesn't find "HiHat". The pointer refers to the static table, so it stays valid and must
// not be freed.
const CatalogueType *findBuiltInType(std::string_view id) {
    const auto found = std::find_if(builtInInstrumentTypes.begin(), builtInInstrumentTypes.end(),
                                    [&](const CatalogueType &type) { return type.id == id; });
    return found == builtInInstrumentTypes.end() ? nullptr : &*found;
}

// Walks the classes in table order and searches each list in turn. Some built-in types are in no
// list, such as "Drum machine" and "Accordion", so callers must expect null even for an id that
// findBuiltInType() knows. The reverse happens too: "Flugelhorn" gives the "Brass" class here but
// has no built-in entry.
const TemplateClass *templateClassOfType(std::string_view typeId) {
    for (const TemplateClass &templateClass : templateInstrumentClasses) {
        if (std::find(templateClass.typeIds.begin(), templateClass.typeIds.end(), typeId) !=
            templateClass.typeIds.end()) {
            return &templateClass;
        }
    }
    return nullptr;
}

} // namespace kavrin
