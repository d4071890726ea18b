#pragma once

#include "features/settings/settings_needs.h"
#include "fake_clock.h"
#include "stand_in_services.h"
#include "ui/shell/app_context.h"

namespace kavrin::test {

// The settings' needs from a test's context, as the app takes them: what the test left empty gets
// a stand-in that reaches nothing, and a test without a clock gets one on which animations end at
// once.
struct SettingsNeedsRig {
    SettingsNeeds operator()(AppContext &context) {
        if (context.clock == nullptr) {
            context.clock = &immediate;
        }
        standIns.wire(context);
        SettingsNeeds needs = settingsNeeds(context);
        // The read follows the context, so a test may replace it after its rows are made.
        needs.getOutputs = [&context](QWidget *view) { return context.getOutputs(view); };
        return needs;
    }

    FakeClock immediate{FakeClock::Mode::immediate};
    StandInServices standIns;
};

} // namespace kavrin::test
