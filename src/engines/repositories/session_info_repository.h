#pragma once

#include "state/provider_container.h"

namespace kavrin {

// The declared type of the session-information provider. Session information itself is read per
// call over a fresh PTSL client, so neither class has operations.
class SessionInfoRepository {
public:
    virtual ~SessionInfoRepository() = default;
};

class PtslSessionInfoRepository final : public SessionInfoRepository {};

// One constant PtslSessionInfoRepository.
extern const Provider<SessionInfoRepository> sessionInfoRepositoryProvider;

} // namespace kavrin
