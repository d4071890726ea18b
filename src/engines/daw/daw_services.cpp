/*
 * Bundles what the DAW reads of one run share and passes it on. dawServicesForRun copies the
 * endpoint and path settings but keeps only references to the clock and process runner, so both
 * must outlive every copy of the bundle. logicServices repackages part of it for Logic work, and
 * focusZelta uses it to bring the app forward.
 */
#include "engines/daw/daw_services.h"

#include "base/async/errors.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "engines/repositories/local_server_repository.h"

namespace kavrin {

using namespace Qt::StringLiterals;

// Hands over logicProcessName itself rather than a fresh cache, so Logic work keeps using the
// bundle's one.
LogicServices DawServices::logicServices() const {
    return LogicServices{.clock = clock,
                         .processes = processes,
                         .processName = logicProcessName,
                         .makeLocalServer = makeLocalServer,
                         .cliclickPath = cliclickPath,
                         .executablePath = executablePath};
}

std::shared_ptr<DawServices> dawServicesForRun(Clock &clock, ProcessRunner &processes, const Endpoints &endpoints,
                                               const Paths &paths, QString executablePath) {
    // Members left out keep their defaults, such as a new process-name cache. The makeLocalServer
    // lambda stores the localServer() result taken now, but the clock by reference.
    return std::make_shared<DawServices>(DawServices{
        .clock = clock,
        .processes = processes,
        .ptslAddress = endpoints.ptslAddress,
        .applications = paths.applications,
        .localServerPort = endpoints.localServerPort,
        .secretFile = endpoints.secretFile,
        .makeLocalServer = [localServer = endpoints.localServer(), &clock](HttpBounds bounds)
            -> std::unique_ptr<LocalServerApi> { return std::make_unique<LocalServerRepository>(localServer, clock, bounds); },
        .executablePath = std::move(executablePath)});
}

const Provider<DawServices> dawServicesProvider("dawServicesProvider",
                                                [](ProviderContainer &) -> std::shared_ptr<DawServices> {
    // Its seams are the run's, so only the start-up (or a test) can make it.
    throw StateError(u"The DAW services are not available in this run"_s);
});

QCoro::Task<> focusZelta(std::shared_ptr<const DawServices> services) {
    // The pointer is taken by value so the coroutine keeps the services alive while suspended.
    co_await ProToolsUiScripts::create(services->processes, services->clock, services->executablePath)->focusZelta();
}

} // namespace kavrin
