#include "features/login/login_needs.h"

#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"

namespace kavrin {

LoginNeeds loginNeeds(AppContext &context) {
    return {.providers = context.providers,
            .navigatorKey = context.navigatorKey,
            .linkGlobals = context.linkGlobals,
            .backend = backendOf(context),
            .analytics = analyticsOf(context),
            .permissions = permissionsOf(context),
            .systemInfo = systemInfoOf(context),
            .urlOpener = urlOpenerOf(context),
            .clock = clockOf(context),
            .errorPresenter = context.errorPresenter,
            .shell = [&context]() -> QWidget * { return new AppShell(context); },
            // The app's table of screens holds the tour; it is looked up when the sign-in hands over.
            .tour = [&context]() -> QWidget * {
                return requireService(context.screens.onboarding, "onboarding")(context);
            }};
}

} // namespace kavrin
