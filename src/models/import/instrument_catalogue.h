#pragma once

// The built-in instrument type catalogue, the class colour palette and the template classes as
// plain data. The app's stores and the local server both read it, so a type id means the same thing
// on both sides of the HTTP call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kavrin {

struct CatalogueType {
    std::string_view id;
    std::string_view name;
};

struct TemplateClass {
    std::string_view id; // also its display name
    int paletteRow;
    int paletteColumn;
    std::uint32_t color; // ARGB, the palette's value at (row, column)
    std::span<const std::string_view> typeIds;
    std::string_view route;
};

inline constexpr std::size_t kBuiltInTypeCount = 116;
inline constexpr std::size_t kPaletteRows = 3;
inline constexpr std::size_t kPaletteColumns = 23;
inline constexpr std::size_t kTemplateClassCount = 15;

using ClassColorPalette = std::array<std::array<std::uint32_t, kPaletteColumns>, kPaletteRows>;

inline constexpr std::size_t kLogicPaletteRows = 4;
inline constexpr std::size_t kLogicPaletteColumns = 24;
using LogicColorPalette = std::array<std::array<std::uint32_t, kLogicPaletteColumns>, kLogicPaletteRows>;

// Black on a class or a track means no colour.
inline constexpr std::uint32_t kNoClassColor = 0xFF000000;
// Row 3, column 22 of the Pro Tools palette: the "Default" style's colour and the "others" class's.
inline constexpr std::uint32_t kDefaultClassColor = 0xFF102E52;
// Row 3, column 23: what a category added in the settings starts with.
inline constexpr std::uint32_t kNewClassColor = 0xFF122052;

// In catalogue order. "Clap" stands twice (positions 44 and 116, counted from 1); every name equals
// its id except "Backing vocal", named "Backing Vocal".
extern const std::array<CatalogueType, kBuiltInTypeCount> builtInInstrumentTypes;

// Three rows of 23 ARGB colours the templates take their colours from.
extern const ClassColorPalette classColorPalette;

// The swatches of the class colour pickers, row by row. Pro Tools' are the cells of its own palette
// window, which its import clicks by exact value: the same as classColorPalette but for row 1,
// column 16, which has a swatch of its own there. All 69 and all 96 are distinct.
extern const ClassColorPalette proToolsPickerPalette;
extern const LogicColorPalette logicPickerPalette;

// In template order.
extern const std::array<TemplateClass, kTemplateClassCount> templateInstrumentClasses;

// The first built-in type with this exact id, or nullptr.
const CatalogueType *findBuiltInType(std::string_view id);

// The first template class that lists this exact type id, or nullptr ("Drum machine",
// "Melodica", "Theremin", "Accordion" and "Snap" belong to none).
const TemplateClass *templateClassOfType(std::string_view typeId);

} // namespace kavrin
