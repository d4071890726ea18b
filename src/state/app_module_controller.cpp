/*
 * Changes the current module through the store's setter; switchModule finds the store in the
 * container for its callers.
 */
#include "state/app_module_controller.h"

#include "state/providers.h"
#include "state/store_setters.h"

namespace kavrin {

void AppModuleController::set(AppModule newModule) {
    setOnChange(*this, module, newModule);
}

void switchModule(ProviderContainer &providers, AppModule module) {
    providers.read(appModuleProvider)->set(module);
}

} // namespace kavrin
