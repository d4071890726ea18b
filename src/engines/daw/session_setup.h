#pragma once

#include "engines/daw/daw_detection.h"
#include "models/change_notifier.h"
#include "models/json_read.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <functional>
#include <variant>

namespace kavrin {

// The states of a Pro Tools session read. None compares: two reads are never "the same".
struct SessionSetupIdle {};
struct SessionSetupLoading {};
// The session info as read: "session_name", "session_path", "sample_rate", "bit_depth"; an
// empty object when Pro Tools couldn't be read.
struct SessionSetupReady {
    Json sessionInfo;
};
// A read threw.
struct SessionSetupFailure {};
using SessionSetupState = std::variant<SessionSetupIdle, SessionSetupLoading, SessionSetupReady, SessionSetupFailure>;

// The open Pro Tools session for setSession. Lives as long as its container; every setSession of
// the run shares it.
class SessionSetupViewModel : public ChangeNotifier {
public:
    using Read = std::function<QCoro::Task<Json>()>;

    explicit SessionSetupViewModel(Read read);

    const SessionSetupState &state() const { return state_; }
    // Loading, then ready with what the read gave, or failure when it threw (not passed on).
    QCoro::Task<> loadProToolsSessionInfo();

private:
    void setState(SessionSetupState state);

    Read read_;
    SessionSetupState state_ = SessionSetupIdle{};
};

// Made on first read over dawServicesProvider: each load is one getProToolsSessionInfo.
extern const StoreProvider<SessionSetupViewModel> sessionSetupViewModelProvider;

// The read as a map; empty when nothing was read.
Json sessionInfoMap(const ProToolsSessionInfo &info);

// setSession without the outputs and the focus (what the session poll awaits; the screens' form
// adds them). Asks Pro Tools for its session every 2 s until a name and a path come back, then
// stores name, path, sample rate and bit depth in the session info; true once stored. With a
// `limit` the wait gives up once it has passed (logged; false), as a session may be gone for good.
// The loading flag is set for the whole wait and cleared however it ends. Fails with what stopped
// it (a rate or depth that is no whole number, a container without DawServices).
QCoro::Task<bool> setSession(ProviderContainer &ref, std::optional<std::chrono::milliseconds> limit = std::nullopt);

inline constexpr std::chrono::seconds sessionSetupRetry{2};
// How long the session poll waits for a Pro Tools session it was told of.
inline constexpr std::chrono::seconds sessionPollSetLimit{45};

} // namespace kavrin
