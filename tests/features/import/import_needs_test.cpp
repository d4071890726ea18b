#include "features/import/import_needs.h"

#include "base/async/errors.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/shell/app_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kavrin {
namespace {

// A service the feature holds by reference, left out of the run's context: the filler refuses,
// naming it, so neither the list nor an import starts without it.
TEST(ImportNeeds, AMissingServiceFailsTheFillerNamingIt) {
    for (const Service missing : {Service::notifications, Service::systemInfo, Service::analytics}) {
        SCOPED_TRACE(serviceName(missing).toStdString());
        ProviderContainer providers(std::make_shared<MemoryPreferences>());
        AppContext context(providers);
        test::StandInServices standIns;
        const Service leftOut[] = {missing};
        standIns.wire(context, leftOut);

        std::optional<QString> failure;
        try {
            (void)importNeeds(context);
        } catch (const StateError &error) {
            failure = error.message();
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->contains(serviceName(missing), Qt::CaseInsensitive)) << failure->toStdString();
    }
}

// The backend is optional: without one the classified tracks are only not recorded.
TEST(ImportNeeds, ARunWithoutABackendIsFilled) {
    ProviderContainer providers(std::make_shared<MemoryPreferences>());
    AppContext context(providers);
    test::StandInServices standIns;
    const Service leftOut[] = {Service::backend};
    standIns.wire(context, leftOut);

    const ImportNeeds needs = importNeeds(context);

    EXPECT_EQ(needs.backend, nullptr);
}

} // namespace
} // namespace kavrin
