/*
 * Gathers the tour's services from the app's context into one struct and leaves the shell unmade
 * until it is asked for.
 */
#include "features/onboarding/onboarding_needs.h"

#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/error_presenter.h"

namespace kavrin {

// The context must outlive the result, which refers to its members and captures it by reference in
// shell. Each call of shell makes another AppShell, without a parent.
OnboardingNeeds onboardingNeeds(AppContext &context) {
    return {.providers = context.providers,
            .navigatorKey = context.navigatorKey,
            .endpoints = context.endpoints,
            .analytics = analyticsOf(context),
            .urlOpener = urlOpenerOf(context),
            .clock = clockOf(context),
            .focusZelta = requireService(context.sessions.focusZelta, "focusZelta"),
            .shell = [&context]() -> QWidget * { return new AppShell(context); },
            .errors = errorPresenterOf(context)};
}

} // namespace kavrin
