#include "engines/repositories/local_server_api_provider.h"

#include "base/async/errors.h"

#include <memory>

namespace kavrin {

using namespace Qt::StringLiterals;

const Provider<LocalServerApi> localServerApiProvider("localServerApiProvider",
                                                     [](ProviderContainer &) -> std::shared_ptr<LocalServerApi> {
    // Its address is the run's, so only the start-up can make it.
    throw StateError(u"The local server client is not available in this run"_s);
});

} // namespace kavrin
