#pragma once

#include "base/async/cancellation.h"
#include "base/async/clock.h"
#include "base/async/process_runner.h"
#include "engines/daw/protools/pro_tools_routing.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrin {

class InstrumentNotifier;
class RouteOutputNotifier;
class UtilityStates;

struct RoutingDriverServices {
    // Runs the "Scroll To Track" cancel script.
    ProcessRunner &processes;
    // Makes the run's one router.
    std::function<std::shared_ptr<TrackRouter>()> makeRouting;
    // The user's Stop, read once before each route; a default token: never stopped.
    CancellationToken stop;
};

inline constexpr std::chrono::seconds kDismissScrollToTrackLimit{8};

// Sets each imported track's output to its route, one setRoute per distinct route with all its
// tracks, after setting the first imported track to no output. Silent tracks were never imported,
// so their names may be the user's own tracks: they are left alone. A single route's failure is
// logged and skipped; Pro Tools leaving the front stops the run with ProToolsNotInFrontError. The
// "Scroll To Track" dialog is dismissed before and on every way out. `utilityStates` isn't read.
QCoro::Task<> setRoutesNew(const UtilityStates &utilityStates, std::shared_ptr<InstrumentNotifier> trackStore,
                           std::shared_ptr<RouteOutputNotifier> routeOutputs, RoutingDriverServices services);

// Closes an open "Scroll To Track" dialog; stops waiting after 8 s and ignores every error.
QCoro::Task<> _dismissScrollToTrackDialog(ProcessRunner &processes);

// The routers the app uses: a new ProToolsRouting each time.
std::function<std::shared_ptr<TrackRouter>()> proToolsRoutingMaker(ProToolsRouting::Services services);

} // namespace kavrin
