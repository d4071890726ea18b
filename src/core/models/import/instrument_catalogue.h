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

// In catalogue order. "Clap" stands twice (positions 44 and 116, counted from 1); every name equals
// its id except "Backing vocal", named "Backing Vocal".
extern const std::array<CatalogueType, kBuiltInTypeCount> builtInInstrumentTypes;

// Three rows of 23 ARGB colours; the class colour picker offers the same rows.
extern const ClassColorPalette classColorPalette;

// In template order.
extern const std::array<TemplateClass, kTemplateClassCount> templateInstrumentClasses;

// The first built-in type with this exact id, or nullptr.
const CatalogueType *findBuiltInType(std::string_view id);

// The first template class that lists this exact type id, or nullptr ("Drum machine",
// "Melodica", "Theremin", "Accordion" and "Snap" belong to none).
const TemplateClass *templateClassOfType(std::string_view typeId);

} // namespace kavrin
