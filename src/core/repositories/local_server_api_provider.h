#pragma once

#include "core/repositories/local_server_repository.h"
#include "state/provider_container.h"

namespace kavrin {

// The app's one client of the local server, a LocalServerRepository unless a test puts another in.
extern const Provider<LocalServerApi> localServerApiProvider;

} // namespace kavrin
