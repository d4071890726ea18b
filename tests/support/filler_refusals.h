#pragma once

#include "base/async/errors.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "stand_in_services.h"
#include "ui/shell/app_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>

namespace kavrin::test {

// One thing a run may lack, and the words the refusal names it by.
struct MissingForFiller {
    const char *name;
    std::function<void(AppContext &)> leaveOut;
    QString named;
};

// A feature's filler on a context the stand-ins fill but for one thing per case: it refuses with
// a StateError naming what is missing, before any screen could meet the gap. With nothing left
// out it fills.
template <typename Filler>
void expectFillerNamesWhatIsMissing(Filler fill, std::span<const MissingForFiller> cases) {
    const auto context = [](StandInServices &standIns, ProviderContainer &providers) {
        auto made = std::make_unique<AppContext>(providers);
        standIns.wire(*made);
        return made;
    };
    {
        StandInServices standIns;
        ProviderContainer providers{std::make_shared<MemoryPreferences>()};
        EXPECT_NO_THROW(fill(*context(standIns, providers))) << "with everything wired";
    }
    for (const MissingForFiller &c : cases) {
        SCOPED_TRACE(c.name);
        StandInServices standIns;
        ProviderContainer providers{std::make_shared<MemoryPreferences>()};
        const auto run = context(standIns, providers);
        c.leaveOut(*run);
        try {
            fill(*run);
            ADD_FAILURE() << "filled without " << c.name;
        } catch (const StateError &error) {
            EXPECT_TRUE(errorText(error).contains(c.named)) << errorText(error).toStdString();
        }
    }
}

} // namespace kavrin::test
