/*
 * Chooses and builds the object that drives the current DAW. The provider reads the DAW from the
 * app state and hands it to the factory, which joins its stored services to the fitting class and
 * gives the caller ownership. No built object is kept here, so a change of DAW counts from the
 * next read.
 */
#include "engines/daw/automations/automations_factory.h"

#include "engines/daw/logic/logic_automations.h"
#include "state/providers.h"

namespace kavrin {

const AutomationsProvider automationsProvider;

AutomationsFactory::AutomationsFactory(ProToolsAutomations::Services proTools,
                                       LocalServerMaker makeLocalServer,
                                       LogicAutomationsSettings logic)
    : proTools_(std::move(proTools)), makeLocalServer_(std::move(makeLocalServer)), logic_(std::move(logic)) {}

std::unique_ptr<Automations> AutomationsFactory::getAutomations(Daw daw) const {
    // Decided on the position: anything after the first value is Logic Pro.
    if (static_cast<int>(daw) > static_cast<int>(Daw::protools)) {
        // Logic gets the maker itself, to call with bounds of its own, and shares one process name
        // cache with its sibling objects.
        return std::make_unique<LogicAutomations>(LogicServices{proTools_.clock, proTools_.processes,
                                                                logicProcessName_, logic_.makeLocalServer,
                                                                logic_.cliclickPath, logic_.executablePath});
    }
    // The maker runs right here, so each object owns its own client; an empty maker would throw
    // std::bad_function_call.
    return std::make_unique<ProToolsAutomations>(proTools_, makeLocalServer_());
}

std::unique_ptr<Automations> AutomationsProvider::read(ProviderContainer &container,
                                                       const AutomationsFactory &factory) const {
    return factory.getAutomations(container.read(utilityStatesProvider)->currentDaw);
}

} // namespace kavrin
