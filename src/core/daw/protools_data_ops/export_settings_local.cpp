/*
 * Gives the stored-entry functions bodies that leave the preferences, the model and the categories
 * untouched. The two reads report nothing left out, and the two writes return without storing
 * anything, so a caller's lists stay as they were.
 */
#include "core/daw/protools_data_ops/export_settings_local.h"

namespace kavrin {

StoredEntriesRead getExportSettingsLocal(Preferences &preferences, ExportLocalData &categories) {
    Q_UNUSED(preferences);
    Q_UNUSED(categories);
    // The value-initialised result has leftOut at 0.
    return {};
}

void saveExportSettingsLocal(Preferences &preferences, const ExportLocalData &categories) {
    Q_UNUSED(preferences);
    Q_UNUSED(categories);
}

StoredEntriesRead getFavoritePrintsLocal(Preferences &preferences, UtilityStates &utility, ExportDataModel &model,
                                         ExportLocalData &categories, const std::optional<QString> &fromFile) {
    Q_UNUSED(preferences);
    Q_UNUSED(utility);
    Q_UNUSED(model);
    Q_UNUSED(categories);
    Q_UNUSED(fromFile);
    return {};
}

void writeFavoritePrints(Preferences &preferences, const ExportDataModel &model) {
    Q_UNUSED(preferences);
    Q_UNUSED(model);
}

} // namespace kavrin
