#pragma once

#include "models/export/export_category.h"
#include "models/json_read.h"

#include <QString>

#include <optional>

namespace kavrin {

class ExportDataModel;
class Preferences;
class UtilityStates;

inline constexpr char exportCategoriesKey[] = "export_categories";
inline constexpr char favoritePrintsKey[] = "favoritePrints";
// Where a stored text that could not be read in full is kept as it was, before anything can
// rewrite its key.
inline constexpr char exportCategoriesBackupKey[] = "export_categories_backup";
inline constexpr char favoritePrintsBackupKey[] = "favoritePrints_backup";

// What a read of stored entries left out: the entries that could not be read (each is logged
// with its position and error; the rest load). A text that is no list at all counts as one.
struct StoredEntriesRead {
    int leftOut = 0;
};

// The stored export categories ("export_categories") into `categories`, replacing its list; an
// absent or wholly unreadable record leaves the list as it is.
StoredEntriesRead getExportSettingsLocal(Preferences &preferences, ExportLocalData &categories);
void saveExportSettingsLocal(Preferences &preferences, const ExportLocalData &categories);

// Rebuilds the model's favourite prints from the stored "favoritePrints" (or from `fromFile`, a
// favourites array of a preset), with their tracks and category colours taken from the session.
// The old favourites go only once the text decoded as a list; the rebuilt ones follow the other
// prints, in stored order. Never writes "favoritePrints".
StoredEntriesRead getFavoritePrintsLocal(Preferences &preferences, UtilityStates &utility, ExportDataModel &model,
                                         const std::optional<QString> &fromFile = std::nullopt);

// Rewrites "favoritePrints" from the model's prints that are favourites, in list order.
void writeFavoritePrints(Preferences &preferences, const ExportDataModel &model);
// The stored form of the favourites: a compact JSON array.
std::string favoritePrintsText(const ExportDataModel &model);

// Export presets: ".zelta" files holding {"categories", "version": "export", "favoritePrints"}.
inline constexpr char exportPresetExtension[] = "zelta";

struct ExportPreset {
    ExportCategoryList categories;
    // The favourites array, when the preset has one.
    std::optional<Json> favoritePrints;
};

// The preset text of the categories and the model's favourite prints.
QString exportPresetText(const ExportCategoryList &categories, const ExportDataModel &model);
// Reads a whole preset before anything is applied: none for a file without "version" (an import
// preset); fails naming the problem when the text is no JSON object or an entry (a category, a
// favourite print) can't be read.
std::optional<ExportPreset> readExportPreset(const QString &text);
// The chosen path with ".zelta" appended unless it ends so already.
QString exportPresetPath(const QString &chosenPath);
// The preset name a path gives: its last component with every ".zelta" removed.
QString exportPresetName(const QString &path);

} // namespace kavrin
