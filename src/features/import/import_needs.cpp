/*
 * Collects what the import code uses from the run's context into one struct.
 */
#include "features/import/import_needs.h"

#include "ui/shell/app_context.h"

namespace kavrin {

ImportNeeds importNeeds(AppContext &context) {
    // The reference members, errorPresenter among them, tie the result to the context's lifetime.
    return {.providers = context.providers,
            .navigatorKey = context.navigatorKey,
            .endpoints = context.endpoints,
            .notifications = notificationsOf(context),
            .systemInfo = systemInfoOf(context),
            .analytics = analyticsOf(context),
            .backend = context.backend,
            .errorPresenter = context.errorPresenter};
}

} // namespace kavrin
