#pragma once

#include "core/daw/automations/automations.h"
#include "core/daw/protools/pro_tools_automations.h"

#include <functional>
#include <memory>

namespace kavrin {

class ProviderContainer;

// Makes the automations of a DAW. Every call makes a new object, which the caller owns: it is the
// handle on the work it starts (see Automations).
class AutomationsFactory {
public:
    using LocalServerMaker = std::function<std::unique_ptr<LocalServerApi>()>;

    AutomationsFactory(ProToolsAutomations::Services proTools, LocalServerMaker makeLocalServer);

    // Logic Pro's automations don't exist yet: asking for them fails with a text saying so.
    std::unique_ptr<Automations> getAutomations(DAW daw) const;

private:
    ProToolsAutomations::Services proTools_;
    LocalServerMaker makeLocalServer_;
};

inline constexpr char logicAutomationsMissingText[] =
    "Printing from Logic Pro is not built yet in this version of Kavrin.";

// The automations of the DAW the app works with now ("Logic Pro" gives Logic Pro, anything else
// Pro Tools), built at each read: read it at the moment of use and let it go afterwards, which
// closes its channel to the DAW and calls off anything it still runs.
class AutomationsProvider {
public:
    std::unique_ptr<Automations> read(ProviderContainer &container,
                                      const AutomationsFactory &factory) const;
};

extern const AutomationsProvider automationsProvider;

} // namespace kavrin
