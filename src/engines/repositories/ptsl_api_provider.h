#pragma once

#include "engines/repositories/ptsl_repository.h"
#include "state/provider_container.h"

#include <memory>

namespace kavrin {

// The app's Pro Tools repository: one PTSLRepository over one PtslClient at the run's PTSL address,
// made on the first read from dawServicesProvider, so every screen shares one channel.
extern const Provider<PTSLRepository> ptslApiProvider;

// ptslApiProvider's value; a StateError when it holds none.
std::shared_ptr<PTSLRepository> ptslRepositoryOf(ProviderContainer &container);

} // namespace kavrin
