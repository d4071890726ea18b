/*
 * Builds the PTSLRepository that the container hands out: the PTSL address, clock, process runner
 * and secret file all come from dawServicesProvider, and ptslRepositoryOf passes the result to
 * callers as a pointer that is not null.
 */
#include "engines/repositories/ptsl_api_provider.h"

#include "base/async/errors.h"
#include "base/config/endpoints.h"
#include "engines/daw/daw_services.h"

namespace kavrin {

using namespace Qt::StringLiterals;

const Provider<PTSLRepository> ptslApiProvider("ptslApiProvider", [](ProviderContainer &container) -> std::shared_ptr<PTSLRepository> {
    const auto services = container.read(dawServicesProvider);
    // The import engine works on this repository, so it imports too (palette clicks and all).
    const CompanionAddress localServer(Endpoints{.localServerPort = services->localServerPort}.localServerBaseUrl(),
                                       {}, services->secretFile);
    return PTSLRepository::create(std::make_shared<PtslClient>(services->ptslAddress, services->clock),
                                  PtslImportServices{services->clock, services->processes, localServer});
});

std::shared_ptr<PTSLRepository> ptslRepositoryOf(ProviderContainer &container) {
    auto repository = container.read(ptslApiProvider);
    // The provider's value is a shared_ptr and may be empty; checking it here spares callers a
    // null test.
    if (!repository) {
        throw StateError(u"The Pro Tools provider holds no PTSL repository"_s);
    }
    return repository;
}

} // namespace kavrin
