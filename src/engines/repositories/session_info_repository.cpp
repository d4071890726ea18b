#include "engines/repositories/session_info_repository.h"

#include <memory>

namespace kavrin {

const Provider<SessionInfoRepository> sessionInfoRepositoryProvider(
    "sessionInfoRepositoryProvider", [](ProviderContainer &) -> std::shared_ptr<SessionInfoRepository> {
        // Stateless, so every container may share the one object.
        static const auto constant = std::make_shared<PtslSessionInfoRepository>();
        return constant;
    });

} // namespace kavrin
