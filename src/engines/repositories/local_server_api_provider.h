#pragma once

#include "engines/repositories/local_server_repository.h"
#include "state/provider_container.h"

namespace kavrin {

// The app's one client of the local server. The start-up puts in a LocalServerRepository at the
// run's endpoints and a test its stand-in; read without one, it fails with a StateError.
extern const Provider<LocalServerApi> localServerApiProvider;

} // namespace kavrin
