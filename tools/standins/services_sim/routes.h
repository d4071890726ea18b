#pragma once

#include "sim_state.h"

#include <string>

namespace httplib {
class Server;
struct Response;
}

namespace services_sim {

// Answers with `body` as JSON and the given status.
void sendJson(httplib::Response &res, int status, const json &body);

// The backend's authentication (/auth/v1) and tables (/rest/v1).
void addBackendRoutes(httplib::Server &server, State &state);
// The analytics capture endpoints.
void addAnalyticsRoutes(httplib::Server &server, State &state);
// /_sim/…: what tests read and the switches they throw (expiring tokens).
void addControlRoutes(httplib::Server &server, State &state);
// /_sim/next-auth-error, /_sim/hold, /_sim/release, /_sim/held: answers and timing chosen by a test.
void addSwitchRoutes(httplib::Server &server);
// The maker's website: POST /api/brevo/event (status set by POST /_sim/brevo-status, events read
// at /_sim/brevo-events) and GET /downloads/<path> from `downloadsFolder` (empty: none), with
// /_sim/download-missing and /_sim/download-cut.
void addWebsiteRoutes(httplib::Server &server, const std::string &downloadsFolder);
// The tour's media: GET /media/<name>.mp4 (a short still clip, an animated GIF) and
// /media/<name>.zip (an empty archive).
void addMediaRoutes(httplib::Server &server);
// Lets every held request go, so the server can stop.
void releaseAllHeld();

// Samply: /api/v0/projects (list, create, upload ticket) for the tokens and projects of the
// seed's "samply" part ({"tokens": {token: account}, "projects": {account: [projects]}}), the
// one-time signed upload address /samply-upload/<id>?signature=…, the sign-in page /samply/login,
// and /_sim/samply/… (switch, stall, stalled, requests, projects, files, file).
void loadSamplySeed(const json &seed);
void addSamplyRoutes(httplib::Server &server);
// Whether the path is the signed upload address, whose query the request log leaves out.
bool isSamplyUploadPath(const std::string &path);
// Lets every stalled upload go, so the server can stop.
void releaseSamplyStalls();

} // namespace services_sim
