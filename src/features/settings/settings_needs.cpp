/*
 * Gathers the settings' dependencies from the app context; several are references into it, so the
 * context must outlive the SettingsNeeds made here.
 */
#include "features/settings/settings_needs.h"

#include "ui/shell/app_context.h"

namespace kavrin {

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
