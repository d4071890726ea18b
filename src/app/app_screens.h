#pragma once

#include "ui/shell/app_context.h"
#include "ui/shell/screen_factories.h"

#include <QString>

#include <span>

namespace kavrin {

// The app's screens as the shell opens them. A new screen is added here and in its feature folder.
// Each factory first checks that the context wires the services its screen uses (appScreenNeeds),
// so a missing wire fails where the screen is made, with a StateError naming both.
ScreenFactories appScreens();

// What one screen of the table reaches through the context: `services` by name in errors as `screen`.
struct ScreenNeeds {
    QString screen;
    std::span<const Service> services;
};
// Every screen appScreens() makes, with the services it uses.
std::span<const ScreenNeeds> appScreenNeeds();

// The check the start-up makes once it has wired the context: each service any screen uses is
// there, or a StateError names the first screen and service that are not.
void requireScreensWired(const AppContext &context);

} // namespace kavrin
