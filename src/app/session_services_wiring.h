#pragma once

#include "ui/shell/session_services.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace kavrin {

struct AppContext;

// The real DAW session work of a run, made from the context's stores and its DawServices (read
// from the container when an entry runs, so a test may put its own in first). Used by the
// start-up and by the tests that walk the import road.
SessionServices appSessionServices(AppContext &context);

// The run's one sender of marketing events: the preferences' counters, the website address of
// the link globals at each call, the token only to the installation's own https hosts (or the
// stand-in website the endpoints name).
std::function<QCoro::Task<>(QString accessToken, QString eventName)> marketingEventSender(AppContext &context);

} // namespace kavrin
