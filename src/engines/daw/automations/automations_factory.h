#pragma once

#include "engines/daw/automations/automations.h"
#include "engines/daw/logic/logic_runner.h"
#include "engines/daw/protools/pro_tools_automations.h"
#include "engines/repositories/companion_http.h"
#include "models/daw.h"

#include <functional>
#include <memory>

namespace kavrin {

class ProviderContainer;

// What Logic Pro's side needs beyond the shared clock and process runner.
struct LogicAutomationsSettings {
    // A local server client bounded like the call it makes; none: Logic's local server calls fail
    // (and fall back as each step allows).
    std::function<std::unique_ptr<LocalServerApi>(HttpBounds)> makeLocalServer;
    QString cliclickPath = QStringLiteral("/usr/local/bin/cliclick");
    // The running program's own path (focusZelta).
    QString executablePath;
};

// Makes the automations of a DAW. Every call makes a new object, which the caller owns: it is the
// handle on the work it starts (see Automations).
class AutomationsFactory {
public:
    using LocalServerMaker = std::function<std::unique_ptr<LocalServerApi>()>;

    AutomationsFactory(ProToolsAutomations::Services proTools, LocalServerMaker makeLocalServer,
                       LogicAutomationsSettings logic = {});

    // A new LogicAutomations for Daw::logicpro, a new ProToolsAutomations otherwise.
    std::unique_ptr<Automations> getAutomations(Daw daw) const;

    // Shared by every Logic object this factory makes.
    const std::shared_ptr<LogicProcessNameCache> &logicProcessName() const { return logicProcessName_; }

private:
    ProToolsAutomations::Services proTools_;
    LocalServerMaker makeLocalServer_;
    LogicAutomationsSettings logic_;
    std::shared_ptr<LogicProcessNameCache> logicProcessName_ = std::make_shared<LogicProcessNameCache>();
};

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
