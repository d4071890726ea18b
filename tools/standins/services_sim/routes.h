#pragma once

#include "sim_state.h"

namespace httplib {
class Server;
}

namespace services_sim {

// The backend's authentication (/auth/v1) and tables (/rest/v1).
void addBackendRoutes(httplib::Server &server, State &state);
// The analytics capture endpoints.
void addAnalyticsRoutes(httplib::Server &server, State &state);
// /_sim/…: what tests read and the switches they throw (expiring tokens).
void addControlRoutes(httplib::Server &server, State &state);

} // namespace services_sim
