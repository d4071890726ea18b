#pragma once

#include "features/login/login_needs.h"
#include "features/onboarding/onboarding_needs.h"
#include "features/settings/settings_needs.h"

namespace kavrin {

struct AppContext;

// Each feature's needs, taken from the run's context when the app makes one of its screens. A
// service the context lacks fails here with a StateError naming it, before any screen is made.
LoginNeeds loginNeeds(AppContext &context);
OnboardingNeeds onboardingNeeds(AppContext &context);
SettingsNeeds settingsNeeds(AppContext &context);

} // namespace kavrin
