#include "engines/daw/daw_services.h"

#include "base/async/errors.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"

namespace kavrin {

using namespace Qt::StringLiterals;

LogicServices DawServices::logicServices() const {
    return LogicServices{.clock = clock,
                         .processes = processes,
                         .processName = logicProcessName,
                         .makeLocalServer = makeLocalServer,
                         .cliclickPath = cliclickPath,
                         .executablePath = executablePath};
}

const Provider<DawServices> dawServicesProvider("dawServicesProvider",
                                                [](ProviderContainer &) -> std::shared_ptr<DawServices> {
    // Its seams are the run's, so only the start-up (or a test) can make it.
    throw StateError(u"The DAW services are not available in this run"_s);
});

QCoro::Task<> focusZelta(std::shared_ptr<const DawServices> services) {
    co_await ProToolsUiScripts::create(services->processes, services->clock, services->executablePath)->focusZelta();
}

} // namespace kavrin
