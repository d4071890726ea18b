/*
 * Turns an ARGB colour into the swatch code of either DAW, whichever palette the colour came from.
 * Two tables go from colour to code and two from one DAW's codes to the other's; each is built on
 * first use and is constant afterwards. A lookup tries the target DAW's own palette first, and
 * only then the other palette followed by the code translation. The code strings are the keys
 * joining these tables, so all of them are formatted by proToolsCode and logicNumber.
 */
#include "engines/daw/import_colour_maps.h"

#include "models/import/instrument_catalogue.h"

#include <array>

namespace kavrin {

namespace {

constexpr int kProToolsRows = 3;
constexpr int kProToolsColumns = 23;
constexpr int kLogicRows = 4;
constexpr int kLogicColumns = 24;
// The 96 swatches therefore run from 2 to 2 + 4 * 24 - 1 = 97.
constexpr int kFirstLogicNumber = 2;

// The palette loop below indexes classColorPalette by these sizes, so a change to the picker's
// dimensions must stop the build here.
static_assert(kPaletteRows == kProToolsRows && kPaletteColumns == kProToolsColumns);

// The class colour picker repeats column 15 in the bright row where Pro Tools has a swatch of its
// own at column 16; every other swatch of the picker is Pro Tools' own.
constexpr quint32 kProToolsBrightColumn16 = 0xFF00BE3D;

// By Logic column (red-orange to magenta), the rows 1 to 4: medium, darker, darkest, brightest.
constexpr std::array<std::array<quint32, kLogicRows>, kLogicColumns> logicSwatches{{
    {0xFFA0321E, 0xFF762D1F, 0xFF50251B, 0xFFCC331B}, {0xFF9F471F, 0xFF753A20, 0xFF502C1D, 0xFFCA4E1E},
    {0xFF9D5E23, 0xFF754C22, 0xFF4E361D, 0xFFC86F23}, {0xFF9C7C27, 0xFF735E23, 0xFF4E421E, 0xFFC5992A},
    {0xFF98992C, 0xFF717126, 0xFF4C4C20, 0xFFC2C231}, {0xFF78992B, 0xFF5D7126, 0xFF404D1F, 0xFF95C230},
    {0xFF59992B, 0xFF477126, 0xFF344D1F, 0xFF67C330}, {0xFF389A2A, 0xFF327125, 0xFF284D1F, 0xFF37C22E},
    {0xFF009936, 0xFF01712E, 0xFF0A4C25, 0xFF00C23C}, {0xFF00984D, 0xFF01713F, 0xFF0B4D2F, 0xFF00C259},
    {0xFF009964, 0xFF00724E, 0xFF0C4D38, 0xFF00C279}, {0xFF01997F, 0xFF007260, 0xFF0C4D43, 0xFF00C29C},
    {0xFF009A98, 0xFF007271, 0xFF0C4D4C, 0xFF00C3C1}, {0xFF00A2B7, 0xFF037C92, 0xFF185562, 0xFF00B9D2},
    {0xFF297CA6, 0xFF29627F, 0xFF234859, 0xFF2B96CE}, {0xFF376FAB, 0xFF325982, 0xFF2A425C, 0xFF3581D3},
    {0xFF3D5BAD, 0xFF374C85, 0xFF2B385C, 0xFF3E67D6}, {0xFF4369BB, 0xFF3C579B, 0xFF314067, 0xFF4578DB},
    {0xFF3D3BA2, 0xFF353376, 0xFF29284F, 0xFF413DCD}, {0xFF4E379F, 0xFF413176, 0xFF30284F, 0xFF5839CB},
    {0xFF5F329D, 0xFF4C2E74, 0xFF39264F, 0xFF7234C9}, {0xFF752C9D, 0xFF5A2A74, 0xFF3F224D, 0xFF8D2BC5},
    {0xFF831A94, 0xFF631C6F, 0xFF441A4A, 0xFFA414BD}, {0xFFA11A95, 0xFF771C6F, 0xFF511A4B, 0xFFCD12BD},
}};

// The Pro Tools column (from 1) of each Logic column (from 0). Column 8 is never produced.
constexpr std::array<int, kLogicColumns> proToolsColumnOfLogicColumn{
    9, 10, 11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 1, 2, 3, 4, 5, 6, 6, 7};
// The brightest Logic row goes to the bright Pro Tools row.
constexpr std::array<int, kLogicRows> proToolsRowOfLogicRow{1, 2, 3, 1};

// Row and column count from 1, unlike in logicNumber: row 2, column 9 gives "2_9".
QString proToolsCode(int row, int column) { return QString::number(row) + u'_' + QString::number(column); }

// Row and column count from 0, along a row first: row 3, column 0 gives 2 + 24 * 3 + 0, so "74".
QString logicNumber(int row, int column) { return QString::number(kFirstLogicNumber + kLogicColumns * row + column); }

} // namespace

const ArgbColourMap<ProToolsPaletteColor> &proToolsPaletteColors() {
    static const ArgbColourMap<ProToolsPaletteColor> map = [] {
        std::vector<ProToolsPaletteColor> entries;
        for (int row = 1; row <= kProToolsRows; ++row) {
            for (int column = 1; column <= kProToolsColumns; ++column) {
                // ArgbColourMap's index keeps the last entry of a repeated colour, so without this
                // exception the bright colour of column 15 would be found as "1_16" instead of
                // "1_15".
                const quint32 argb = row == 1 && column == 16 ? kProToolsBrightColumn16
                                                              : classColorPalette[row - 1][column - 1];
                const QString code = proToolsCode(row, column);
                entries.push_back({argb, code, code + QStringLiteral("_template.ptx")});
            }
        }
        return ArgbColourMap<ProToolsPaletteColor>(std::move(entries));
    }();
    return map;
}

const ArgbColourMap<LogicPaletteColor> &logicPaletteColors() {
    static const ArgbColourMap<LogicPaletteColor> map = [] {
        std::vector<LogicPaletteColor> entries;
        for (int row = 0; row < kLogicRows; ++row) {
            for (int column = 0; column < kLogicColumns; ++column) {
                // The swatch table is stored by column, hence [column][row], while the row-first
                // loops add the entries in number order.
                entries.push_back({logicSwatches[column][row], logicNumber(row, column)});
            }
        }
        return ArgbColourMap<LogicPaletteColor>(std::move(entries));
    }();
    return map;
}

const QHash<QString, QString> &logicColorsToProTools() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> built;
        for (int row = 0; row < kLogicRows; ++row) {
            for (int column = 0; column < kLogicColumns; ++column) {
                // Different numbers can share a code: "2" (row 0) and "74" (row 3) both become
                // "1_9", so translating "74" there and back gives "2".
                built.insert(logicNumber(row, column),
                             proToolsCode(proToolsRowOfLogicRow[row], proToolsColumnOfLogicColumn[column]));
            }
        }
        return built;
    }();
    return map;
}

const QHash<QString, QString> &proToolsColorsToLogic() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> built;
        for (int row = 1; row <= kProToolsRows; ++row) {
            for (int column = 1; column <= kProToolsColumns; ++column) {
                // Columns 9 to 23 run with Logic's first 15 columns; 1 to 7 wrap to its last ones
                // a row lower (the bright row to the brightest), and 8 shares Logic's last column.
                const bool wraps = column <= 8;
                // Column 9 gives 0, 23 gives 14, 1 gives 17, and 7 and 8 both give 23; Logic
                // columns 15 and 16 are never a result.
                const int logicColumn = column >= 9 ? column - 9 : column == 8 ? 23 : column + 16;
                // Row 2 shows the difference: "2_9" takes Logic row 1 and gives 2 + 24 + 0 = "26",
                // while "2_1" wraps to row 0 and gives 2 + 0 + 17 = "19".
                const int logicRow = wraps ? (row == 1 ? 3 : row - 2) : row - 1;
                built.insert(proToolsCode(row, column), logicNumber(logicRow, logicColumn));
            }
        }
        return built;
    }();
    return map;
}

// Matches the whole 32-bit value, alpha included; there is no nearest-colour search, so callers
// must handle an empty result.
std::optional<QString> proToolsPaletteCodeOf(quint32 argb) {
    if (const auto *own = proToolsPaletteColors().find(argb)) {
        return own->name;
    }
    if (const auto *logic = logicPaletteColors().find(argb)) {
        // The translation has an entry for each Logic number, so value() never falls back to an
        // empty string. Swatch "74" gives "1_9".
        return logicColorsToProTools().value(logic->name);
    }
    return std::nullopt;
}

std::optional<QString> logicColorNumberOf(quint32 argb) {
    // Checked first so that a colour in both palettes keeps its own Logic number instead of a
    // translated one.
    if (const auto *own = logicPaletteColors().find(argb)) {
        return own->name;
    }
    if (const auto *proTools = proToolsPaletteColors().find(argb)) {
        // A colour found as "1_16" goes to Logic row 0, column 7, and so gives "9".
        return proToolsColorsToLogic().value(proTools->name);
    }
    return std::nullopt;
}

} // namespace kavrin
