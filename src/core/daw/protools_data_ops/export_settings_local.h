#pragma once

#include <QString>

#include <optional>

namespace kavrin {

class ExportDataModel;
class ExportLocalData;
class Preferences;
class UtilityStates;

// What a read of stored entries left out: the entries that could not be read (each is logged
// with its position and error; the rest load).
struct StoredEntriesRead {
    int leftOut = 0;
};

// The stored export categories ("export_categories") into `categories`,
// replacing its list, and back.
StoredEntriesRead getExportSettingsLocal(Preferences &preferences, ExportLocalData &categories);
void saveExportSettingsLocal(Preferences &preferences, const ExportLocalData &categories);

// Rebuilds the model's favourite prints from the stored "favoritePrints" (or from `fromFile`, a
// favourites array of a preset), with their tracks and categories taken from the session.
StoredEntriesRead getFavoritePrintsLocal(Preferences &preferences, UtilityStates &utility, ExportDataModel &model,
                                         ExportLocalData &categories,
                                         const std::optional<QString> &fromFile = std::nullopt);

// Rewrites "favoritePrints" from the model's prints that are favourites. After a read that left
// entries out, the raw stored text is first kept under a backup key so nothing is lost for good.
void writeFavoritePrints(Preferences &preferences, const ExportDataModel &model);

} // namespace kavrin
