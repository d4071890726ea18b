#pragma once

#include "features/kit/settings_picker.h"
#include "features/settings/settings_needs.h"
#include "models/daw.h"

#include <QString>

#include <functional>
#include <vector>

namespace kavrin {


// The naming styles both settings tabs offer: "1" Title Casing … "4" lowercase.
std::vector<SettingsPickerItem<QString>> namingStyleItems();
// The colour styles of one DAW: Logic Pro's when Logic Pro alone runs, Pro Tools' otherwise (Pro
// Tools, both, none or not yet detected).
std::vector<SettingsPickerItem<QString>> colorStyleItems(std::optional<RunningDaw> daw);

// The "Color style" picker of the detected DAW (UtilityStates::daw as it is now): it shows and
// changes only that DAW's style, then calls `rebuild`.
SettingsPicker<QString> *colorStylePicker(const SettingsNeeds &needs, std::function<void()> rebuild, int width = 150,
                                          QWidget *parent = nullptr);

} // namespace kavrin
