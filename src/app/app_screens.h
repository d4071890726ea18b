#pragma once

#include "ui/shell/screen_factories.h"

namespace kavrin {

// The app's screens as the shell opens them. A new screen is added here and in its feature folder.
ScreenFactories appScreens();

} // namespace kavrin
