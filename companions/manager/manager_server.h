#pragma once

#include "caller_guard.h"
#include "http_server.h"
#include "update_installer.h"

#include <memory>
#include <mutex>
#include <string>

namespace kavrin::manager {

// What the manager keeps for the signed-in user: the module the app shows. Sign-out forgets it.
class ManagerState {
public:
    void setModule(const std::string &module);
    std::string module() const;
    void clearUser();

private:
    mutable std::mutex mutex_;
    std::string module_;
};

// The manager's HTTP calls on a server that the caller binds and runs:
//   GET /module?module=import|export   records the module the app shows
//   GET /module                        answers the module recorded, null when none
//   GET /logout                        forgets what it keeps for the signed-in user
//   GET /update                        installs the newest staged update, answering when done
// Every request from a browser, to a host other than loopback or that `trust` doesn't know is
// refused first (caller_guard.h); a HEAD never reaches a route.
void registerManagerRoutes(companions::http::Server &server, ManagerState &state, InstallLocations locations,
                           std::shared_ptr<companions::CallerTrust> trust);

} // namespace kavrin::manager
