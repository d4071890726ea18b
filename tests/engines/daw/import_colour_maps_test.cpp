/*
 * Checks the tables that carry colours between Pro Tools and Logic against literal tables written
 * out here. The Pro Tools palette has 23 columns and 3 rows with codes such as 2_5, the Logic
 * palette 24 columns and 4 rows with the numbers 2 to 97. The tests take the palettes first
 * (order, names, lookup by colour), then the two maps between the numberings, and last the
 * functions that go from a raw colour to a code or number. The expected tables are indexed by
 * column first, while the palettes are stored row by row.
 */
#include "engines/daw/import_colour_maps.h"

#include <gtest/gtest.h>

#include <array>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The Pro Tools palette by column, rows 1 to 3, as the palette window shows it.
constexpr std::array<std::array<quint32, 3>, 23> proToolsSwatches{{
    {0xFF2D2FF3, 0xFF201D94, 0xFF171052}, {0xFF5230F3, 0xFF331D94, 0xFF201052}, {0xFF8331F3, 0xFF501E94, 0xFF2E1152},
    {0xFFC034F4, 0xFF6E1F95, 0xFF3C1152}, {0xFFBE28B3, 0xFF761B7A, 0xFF45104B}, {0xFFBD1F7A, 0xFF751559, 0xFF410C38},
    {0xFFBD1949, 0xFF74113C, 0xFF41082A}, {0xFFBC1516, 0xFF740C11, 0xFF41040F}, {0xFFBD1916, 0xFF741111, 0xFF410E0F},
    {0xFFBB471B, 0xFF732A14, 0xFF401A10}, {0xFFB97C25, 0xFF724718, 0xFF402712}, {0xFFB5BC31, 0xFF7D7421, 0xFF4E4317},
    {0xFF74BC2F, 0xFF57741F, 0xFF394015}, {0xFF33BE2E, 0xFF36741F, 0xFF284115}, {0xFF00BE2D, 0xFF11741E, 0xFF194115},
    {0xFF00BE3D, 0xFF00741E, 0xFF034214}, {0xFF00BE53, 0xFF007432, 0xFF00411E}, {0xFF00BB80, 0xFF007449, 0xFF004129},
    {0xFF00BBB8, 0xFF008072, 0xFF004F43}, {0xFF00B9F8, 0xFF008297, 0xFF004F53}, {0xFF077AF5, 0xFF005E96, 0xFF0A3E53},
    {0xFF1F43F4, 0xFF133E94, 0xFF102E52}, {0xFF202FF3, 0xFF182194, 0xFF122052},
}};

// Logic number to Pro Tools code, by Logic column: the codes of rows 1 to 4.
const char *const logicToProToolsTable[24][4] = {
    {"1_9", "2_9", "3_9", "1_9"},     {"1_10", "2_10", "3_10", "1_10"}, {"1_11", "2_11", "3_11", "1_11"},
    {"1_11", "2_11", "3_11", "1_11"}, {"1_12", "2_12", "3_12", "1_12"}, {"1_13", "2_13", "3_13", "1_13"},
    {"1_14", "2_14", "3_14", "1_14"}, {"1_15", "2_15", "3_15", "1_15"}, {"1_16", "2_16", "3_16", "1_16"},
    {"1_17", "2_17", "3_17", "1_17"}, {"1_18", "2_18", "3_18", "1_18"}, {"1_19", "2_19", "3_19", "1_19"},
    {"1_20", "2_20", "3_20", "1_20"}, {"1_21", "2_21", "3_21", "1_21"}, {"1_22", "2_22", "3_22", "1_22"},
    {"1_23", "2_23", "3_23", "1_23"}, {"1_1", "2_1", "3_1", "1_1"},     {"1_2", "2_2", "3_2", "1_2"},
    {"1_3", "2_3", "3_3", "1_3"},     {"1_4", "2_4", "3_4", "1_4"},     {"1_5", "2_5", "3_5", "1_5"},
    {"1_6", "2_6", "3_6", "1_6"},     {"1_6", "2_6", "3_6", "1_6"},     {"1_7", "2_7", "3_7", "1_7"},
};

// Pro Tools code to Logic number, by Pro Tools column: rows 1 to 3.
const int proToolsToLogicTable[23][3] = {
    {91, 19, 43}, {92, 20, 44}, {93, 21, 45}, {94, 22, 46}, {95, 23, 47}, {96, 24, 48}, {97, 25, 49}, {97, 25, 49},
    {2, 26, 50},  {3, 27, 51},  {4, 28, 52},  {5, 29, 53},  {6, 30, 54},  {7, 31, 55},  {8, 32, 56},  {9, 33, 57},
    {10, 34, 58}, {11, 35, 59}, {12, 36, 60}, {13, 37, 61}, {14, 38, 62}, {15, 39, 63}, {16, 40, 64},
};

// Row comes before column and neither is padded: row 2, column 23 gives 2_23, the form that the
// palette names and both maps use.
QString code(int row, int column) { return u"%1_%2"_s.arg(row).arg(column); }

TEST(ImportColourMaps, ProToolsPaletteHoldsEverySwatchRowByRow) {
    const auto &palette = proToolsPaletteColors();
    // 23 columns times 3 rows. The check is fatal because the loop below indexes entries() up to
    // 68.
    ASSERT_EQ(palette.size(), 69);
    // Runs on across the rows, so it equals (row - 1) * 23 + column - 1: row 2, column 1 is entry
    // 23 and must hold 0xFF201D94.
    int at = 0;
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 23; ++column, ++at) {
            SCOPED_TRACE(code(row, column).toStdString());
            const ProToolsPaletteColor &entry = palette.entries()[at];
            EXPECT_EQ(entry.argb, proToolsSwatches[column - 1][row - 1]);
            EXPECT_EQ(entry.name, code(row, column));
            EXPECT_EQ(entry.templ, code(row, column) + u"_template.ptx"_s);
            // Has to end the test on null, since the next line reads through the pointer.
            ASSERT_NE(palette.find(entry.argb), nullptr);
            EXPECT_EQ(palette.find(entry.argb)->name, code(row, column));
        }
    }
}

TEST(ImportColourMaps, LogicPaletteIsNumberedTwoToNinetySevenByRow) {
    const auto &palette = logicPaletteColors();
    ASSERT_EQ(palette.size(), 96);
    for (int i = 0; i < palette.size(); ++i) {
        // Entry 0 is number 2 and entry 95 is number 97.
        EXPECT_EQ(palette.entries()[i].name, QString::number(i + 2));
        // Getting the same number back also shows that no two swatches share a colour, as a lookup
        // can name just one of them.
        EXPECT_EQ(palette.find(palette.entries()[i].argb)->name, QString::number(i + 2));
    }
    // Most of these sit at the ends of rows, where a shifted or swapped row would show: 25 ends
    // the first row, 26 starts the second, 73 ends the third and 74 starts the fourth.
    const struct {
        quint32 argb;
        const char *number;
    } samples[] = {{0xFFA0321E, "2"}, {0xFFCD12BD, "97"}, {0xFF762D1F, "26"}, {0xFF511A4B, "73"},
                   {0xFFCC331B, "74"}, {0xFFA11A95, "25"}, {0xFF185562, "63"}};
    for (const auto &sample : samples) {
        ASSERT_NE(palette.find(sample.argb), nullptr) << sample.number;
        EXPECT_EQ(palette.find(sample.argb)->name, QString::fromLatin1(sample.number));
    }
}

// The two maps are not inverses, so each is checked against its own table: Pro Tools 1_1 goes to
// Logic 91, but Logic 91 comes back as 1_2. Logic rows 1 and 4 share their codes, so 2 and 74 both
// give 1_9.
TEST(ImportColourMaps, CodeMapsEqualTheirFullTables) {
    // With the size fixed and each expected key checked below, the map has no room for extra
    // entries.
    ASSERT_EQ(logicColorsToProTools().size(), 96);
    for (int column = 0; column < 24; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Row and column count from 0 here: row 3, column 23 gives 2 + 72 + 23 = 97.
            const QString number = QString::number(2 + 24 * row + column);
            EXPECT_EQ(logicColorsToProTools().value(number), QString::fromLatin1(logicToProToolsTable[column][row]))
                << "Logic " << number.toStdString();
        }
    }
    ASSERT_EQ(proToolsColorsToLogic().size(), 69);
    for (int column = 1; column <= 23; ++column) {
        for (int row = 1; row <= 3; ++row) {
            EXPECT_EQ(proToolsColorsToLogic().value(code(row, column)),
                      QString::number(proToolsToLogicTable[column - 1][row - 1]))
                << code(row, column).toStdString();
        }
    }
}

// A colour from one palette must also get its counterpart in the other: 0xFF102E52 is Pro Tools
// 3_22, which maps to Logic 63, and 0xFFA0321E is Logic 2, which maps to 1_9.
TEST(ImportColourMaps, TranslatesAColourForEitherDaw) {
    const struct {
        quint32 argb;
        std::optional<QString> proTools;
        std::optional<QString> logic;
    } cases[] = {
        {0xFF102E52, u"3_22"_s, u"63"_s}, // the "others" class
        {0xFF00BE3D, u"1_16"_s, u"9"_s},
        {0xFF00BE2D, u"1_15"_s, u"8"_s},
        {0xFF2D2FF3, u"1_1"_s, u"91"_s},
        {0xFFA0321E, u"1_9"_s, u"2"_s},  // a Logic swatch, through its number
        {0xFFCD12BD, u"1_7"_s, u"97"_s},
        {0xFF000000, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::number(c.argb, 16).toStdString());
        EXPECT_EQ(proToolsPaletteCodeOf(c.argb), c.proTools);
        EXPECT_EQ(logicColorNumberOf(c.argb), c.logic);
    }
    // A colour outside both palettes gives null here, matching the empty optionals above.
    EXPECT_EQ(proToolsPaletteColors().find(0xFF000000), nullptr);
    EXPECT_EQ(logicPaletteColors().find(0xFF000000), nullptr);
}

} // namespace
} // namespace kavrin
