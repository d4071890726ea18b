/*
 * Supplies a default-built LocalServerRepository under the LocalServerApi type, so that readers
 * depend on the interface alone.
 */
#include "core/repositories/local_server_api_provider.h"

#include <memory>

namespace kavrin {

const Provider<LocalServerApi> localServerApiProvider("localServerApiProvider", [](ProviderContainer &) {
    return std::static_pointer_cast<LocalServerApi>(std::make_shared<LocalServerRepository>());
});

} // namespace kavrin
