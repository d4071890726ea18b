/*
 * Chooses and builds the automations for a DAW. The provider reads the current DAW's name from the
 * shared state at each call, turns it into an enum value and hands that to the factory, which
 * either throws or returns a new object.
 */
#include "core/daw/automations/automations_factory.h"

#include "core/async/errors.h"
#include "state/providers.h"

namespace kavrin {

const AutomationsProvider automationsProvider;

AutomationsFactory::AutomationsFactory(ProToolsAutomations::Services proTools,
                                       LocalServerMaker makeLocalServer)
    : proTools_(std::move(proTools)), makeLocalServer_(std::move(makeLocalServer)) {}

std::unique_ptr<Automations> AutomationsFactory::getAutomations(DAW daw) const {
    // Decided on the position: anything after the first value is Logic Pro.
    if (static_cast<int>(daw) > static_cast<int>(DAW::proTools)) {
        throw StateError(logicAutomationsMissingText);
    }
    // The maker is called for each object, so it must not be empty: std::function would throw
    // std::bad_function_call here.
    return std::make_unique<ProToolsAutomations>(proTools_, makeLocalServer_());
}

std::unique_ptr<Automations> AutomationsProvider::read(ProviderContainer &container,
                                                       const AutomationsFactory &factory) const {
    // The match is exact and case-sensitive, so "logic pro" or an empty name selects Pro Tools.
    const bool logic = container.read(utilityStatesProvider)->currentDaw == u"Logic Pro";
    return factory.getAutomations(logic ? DAW::logic : DAW::proTools);
}

} // namespace kavrin
