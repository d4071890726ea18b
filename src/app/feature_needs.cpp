/*
 * Fills the structs that the login, onboarding and settings screens take, from the one AppContext
 * of the run. The login struct also carries factories for the screens that can follow it, and its
 * tour factory comes back to onboardingNeeds here. These factories keep a reference to the
 * context, so it must outlive every struct made from it.
 */
#include "app/feature_needs.h"

#include "features/login/login.h"
#include "features/onboarding/onboarding.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"

namespace kavrin {

namespace {

std::function<QWidget *()> shellOf(AppContext &context) {
    return [&context]() -> QWidget * { return new AppShell(context); };
}

} // namespace

// The tour's needs are gathered only when its factory is called, so a service that onboarding
// alone requires, such as focusZelta, does not stop the login screen from being made.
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
            .shell = shellOf(context),
            .tour = [&context]() -> QWidget * { return new Onboarding(onboardingNeeds(context)); }};
}

OnboardingNeeds onboardingNeeds(AppContext &context) {
    return {.providers = context.providers,
            .navigatorKey = context.navigatorKey,
            .endpoints = context.endpoints,
            .analytics = analyticsOf(context),
            .urlOpener = urlOpenerOf(context),
            .clock = clockOf(context),
            .focusZelta = requireService(context.sessions.focusZelta, "focusZelta"),
            .shell = shellOf(context)};
}

// The backend is handed on just as the context holds it, without the backendOf lookup that the
// login needs go through.
SettingsNeeds settingsNeeds(AppContext &context) {
    return {.providers = context.providers,
            .navigatorKey = context.navigatorKey,
            .clock = clockOf(context),
            .fileDialogs = fileDialogsOf(context),
            .backend = context.backend,
            .errorPresenter = context.errorPresenter,
            .getOutputs = requireService(context.getOutputs, "getOutputs")};
}

} // namespace kavrin
