#pragma once

#include "features/settings/settings_needs.h"
#include <functional>

class QWidget;

namespace kavrin {


// The "Import track" tab of the settings page: the preset, the instrument classes, the processing
// switches, the naming and colour styles, and Cancel / Confirm. `rebuild` is the page's; the tab
// never needs it, as it updates itself in place.
QWidget *importContainer(std::function<void()> rebuild, QWidget *anchor, const SettingsNeeds &needs);

} // namespace kavrin
