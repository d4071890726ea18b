#include "engines/daw/import_colour_maps.h"
#include "models/import/instrument_catalogue.h"

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

template <typename Palette>
std::vector<quint32> inRowOrder(const Palette &palette) {
    std::vector<quint32> colours;
    for (const auto &row : palette) {
        colours.insert(colours.end(), row.begin(), row.end());
    }
    return colours;
}

template <typename Entry>
std::vector<quint32> argbOf(const ArgbColourMap<Entry> &map) {
    std::vector<quint32> colours;
    for (const Entry &entry : map.entries()) {
        colours.push_back(entry.argb);
    }
    return colours;
}

TEST(PickerPalettes, EverySwatchIsDistinctAndTheNamedColoursSitWhereTheImportsLookForThem) {
    const std::vector<quint32> proTools = inRowOrder(proToolsPickerPalette);
    const std::vector<quint32> logic = inRowOrder(logicPickerPalette);
    EXPECT_EQ(std::set<quint32>(proTools.begin(), proTools.end()).size(), 69U);
    EXPECT_EQ(std::set<quint32>(logic.begin(), logic.end()).size(), 96U);

    // Row 3, column 22 and 23, counted from 1.
    EXPECT_EQ(proToolsPickerPalette[2][21], 0xFF102E52U);
    EXPECT_EQ(proToolsPickerPalette[2][21], kDefaultClassColor);
    EXPECT_EQ(proToolsPickerPalette[2][22], kNewClassColor);
    EXPECT_EQ(std::count(logic.begin(), logic.end(), kDefaultClassColor), 0);
    EXPECT_EQ(std::count(proTools.begin(), proTools.end(), kNoClassColor), 0);
    EXPECT_EQ(std::count(logic.begin(), logic.end(), kNoClassColor), 0);

    // The templates' table repeats one swatch where Pro Tools has its own.
    EXPECT_EQ(proToolsPickerPalette[0][15], 0xFF00BE3DU);
    EXPECT_NE(proToolsPickerPalette[0][15], classColorPalette[0][15]);
}

TEST(PickerPalettes, OfferExactlyTheSwatchesTheImportEnginesTranslate) {
    // Two tables typed apart (the engines' Logic one by column, numbered from its medium row): a
    // slip in either shows here, and a picked colour outside the engines' maps would reach the DAW
    // as no colour at all.
    EXPECT_EQ(inRowOrder(proToolsPickerPalette), argbOf(proToolsPaletteColors()));
    const std::vector<quint32> picker = inRowOrder(logicPickerPalette);
    const std::vector<quint32> engines = argbOf(logicPaletteColors());
    EXPECT_EQ(std::set<quint32>(picker.begin(), picker.end()), std::set<quint32>(engines.begin(), engines.end()));
    // The picker's first row is the brightest, the engines' number 74 onwards.
    EXPECT_EQ(logicColorNumberOf(logicPickerPalette[0][0]), QStringLiteral("74"));
    EXPECT_EQ(logicColorNumberOf(logicPickerPalette[1][0]), QStringLiteral("2"));
}

} // namespace
} // namespace kavrin
