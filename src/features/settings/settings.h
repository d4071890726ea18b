#pragma once

#include "features/settings/settings_needs.h"

#include <QCoroTask>

namespace kavrin {

class Navigator;

// Opens the settings page (tabs "Import track" and "Module") on `moduleNavigator`, the current
// module's. Completes once the page has been closed; at once when that navigator isn't built.
QCoro::Task<> showSettings(SettingsNeeds needs, Navigator *moduleNavigator);

} // namespace kavrin
