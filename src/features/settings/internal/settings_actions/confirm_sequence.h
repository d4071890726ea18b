#pragma once

#include "features/settings/settings_needs.h"
#include <QCoroTask>

namespace kavrin {


// What Confirm on either settings tab runs before it closes the page: the classes go to the
// backend (not waited for), the settings and classes to the preferences, the import list is
// recoloured by the colour style of the detected DAW and re-sorted in class order. A failed write
// ends it there with that failure, so the page stays open.
QCoro::Task<> runConfirmSequence(SettingsNeeds needs);

} // namespace kavrin
