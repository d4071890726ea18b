/*
 * Sets the outputs of imported tracks in Pro Tools, one destination at a time. Tracks that were
 * never imported are dropped first, the rest are grouped by destination, and each group goes to
 * the TrackRouter in a single call. The router comes from a factory in the services, so each run
 * makes its own request for one. The Scroll To Track dialog is dismissed before the routing starts
 * and again after it, whether it succeeded or threw.
 */
#include "engines/daw/protools/pro_tools_routing_driver.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/import_groups.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "engines/services/applescript_runner.h"
#include "state/instrument_notifier.h"
#include "state/route_output_notifier.h"

#include <QList>

#include <exception>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

struct RouteGroup {
    QString key;
    QStringList trackNames;
};

// Groups keep the order in which their route first appears, and tracks keep theirs within a group:
// Kick to Drums, Bass to Low, Snare to Drums gives Drums with Kick and Snare, then Low with Bass.
// Tracks without a route are left out.
QList<RouteGroup> routeMap(const InstrumentNotifier::Tracks &tracks) {
    QList<RouteGroup> groups;
    for (const auto &track : tracks) {
        if (!track->outputRoute) {
            logDebug(u"Warning: Instrument %1 has no output route assigned"_s.arg(track->name));
            continue;
        }
        const QString key = track->outputRoute->getDisplayName();
        auto group = std::find_if(groups.begin(), groups.end(), [&](const RouteGroup &g) { return g.key == key; });
        if (group == groups.end()) {
            // Appending may reallocate the list and invalidate `group`, so the iterator is taken
            // again afterwards.
            groups.append({key, {}});
            group = std::prev(groups.end());
        }
        group->trackNames.append(track->name);
        logDebug(u"Instrument %1 assigned to route: %2"_s.arg(track->name, key));
    }
    return groups;
}

// Needs at least one track, since it reads `tracks.front()`; setRoutesNew returns early on an
// empty list.
QCoro::Task<> routeTracks(InstrumentNotifier::Tracks tracks, std::shared_ptr<RouteOutputNotifier> routeOutputs,
                          std::shared_ptr<TrackRouter> routing, CancellationToken stop) {
    try {
        co_await routing->setNoOutput(tracks.front()->name);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error setting IO from tab: "_s + errorText(error));
    }

    const QList<RouteGroup> groups = routeMap(tracks);
    logDebug(u"Found %1 unique routes to configure"_s.arg(groups.size()));

    for (const RouteGroup &group : groups) {
        // Checked only between groups, so a group already started is finished and the run then
        // ends without an error.
        if (stop.isCancellationRequested()) {
            break;
        }
        try {
            co_await routing->setRoute(group.key, group.trackNames);
            const int index = getNumberOfRoutesThatContainString(routeOutputs->routeOutputs, group.key);
            logDebug(u"Successfully configured route: %1 (index: %2)"_s.arg(group.key).arg(index));
        } catch (const CancelledError &) {
            throw;
        } catch (const ProToolsNotInFrontError &error) {
            logDebug(u"Error configuring route %1: %2"_s.arg(group.key, errorText(error)));
            // Ends the whole run, as the next group would also need Pro Tools in front; other
            // errors cost only their own group.
            throw;
        } catch (const std::exception &error) {
            logDebug(u"Error configuring route %1: %2"_s.arg(group.key, errorText(error)));
        }
    }
    logDebug(u"Completed new routing implementation"_s);
}

} // namespace

QCoro::Task<> _dismissScrollToTrackDialog(ProcessRunner &processes) {
    try {
        AppleScriptRunner scripts(processes);
        co_await scripts.runScript(cancelScrollToTrackScript(), std::chrono::milliseconds(kDismissScrollToTrackLimit));
    } catch (const std::exception &error) {
        logDebug(u"Scroll To Track dialog not dismissed: "_s + errorText(error));
    }
}

QCoro::Task<> setRoutesNew(const UtilityStates &, std::shared_ptr<InstrumentNotifier> trackStore,
                           std::shared_ptr<RouteOutputNotifier> routeOutputs, RoutingDriverServices services) {
    logDebug(u"Starting new optimized routing implementation..."_s);
    InstrumentNotifier::Tracks imported;
    for (const auto &track : trackStore->tracks) {
        if (isSilentFile(*track)) {
            logDebug(u"Skipping silent track %1: it was not imported"_s.arg(track->name));
            continue;
        }
        imported.push_back(track);
    }
    if (imported.empty()) {
        logDebug(u"No instruments found for routing"_s);
        co_return;
    }

    // Whatever ends the run, the dialog is dismissed on the way out (a coroutine can't await in a
    // destructor, so the guard is this catch).
    std::exception_ptr failure;
    try {
        // Made inside the try so that a failure here also reaches the final dismissal.
        const std::shared_ptr<TrackRouter> routing = services.makeRouting();
        co_await _dismissScrollToTrackDialog(services.processes);
        co_await routeTracks(std::move(imported), routeOutputs, routing, services.stop);
    } catch (...) {
        // C++ forbids co_await inside a handler, so the exception is kept and rethrown after the
        // dialog is dismissed.
        failure = std::current_exception();
    }
    co_await _dismissScrollToTrackDialog(services.processes);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The lambda copies `services`, but its process runner and clock are references, so both must
// outlive the returned function.
std::function<std::shared_ptr<TrackRouter>()> proToolsRoutingMaker(ProToolsRouting::Services services) {
    return [services] { return ProToolsRouting::create(services); };
}

} // namespace kavrin
