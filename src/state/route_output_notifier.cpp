/*
 * Keeps one list of routes for import and another for export, beside two routing switches, and
 * tells watchers when they are set through the methods. Lists are replaced whole or grown one
 * entry at a time, and only the growing checks for duplicates. The getters return copies, so
 * editing a result changes neither list. The fields are public, and a direct write to them
 * notifies nobody.
 */
#include "state/route_output_notifier.h"

#include "state/store_setters.h"

#include <algorithm>

namespace kavrin {

namespace {

// Keeps the order of the input; when nothing matches, the result is empty.
std::vector<RouteOutput> ofType(const std::vector<RouteOutput> &outputs, const QString &type) {
    std::vector<RouteOutput> found;
    std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(found),
                 [&](const RouteOutput &output) { return output.type == type; });
    return found;
}

} // namespace

void RouteOutputNotifier::setRoutingActive(bool flag) {
    setAndNotify(*this, isRoutingActive, flag);
}

void RouteOutputNotifier::setMoveTracksToFolder(bool flag) {
    setAndNotify(*this, moveTracksToFolder, flag);
}

void RouteOutputNotifier::addAllRouteOutputs(std::vector<RouteOutput> list) {
    setAndNotify(*this, routeOutputs, std::move(list));
}

void RouteOutputNotifier::setRouteOutputsExport(std::vector<RouteOutput> list) {
    setAndNotify(*this, routeOutputsExport, std::move(list));
}

void RouteOutputNotifier::addRouteOutput(const RouteOutput &output) {
    // The name alone decides here: once "Bus 1" of type "bus" is in, "Bus 1" of type "out" is
    // dropped.
    const bool present = std::any_of(routeOutputs.begin(), routeOutputs.end(),
                                     [&](const RouteOutput &entry) { return entry.name == output.name; });
    if (present) {
        return;
    }
    routeOutputs.push_back(output);
    notifyListeners();
}

void RouteOutputNotifier::addRouteExport(const RouteOutput &output) {
    // Name and type must both match, so "Bus 1" can stand here once as "bus" and once as "out".
    const bool present =
        std::any_of(routeOutputsExport.begin(), routeOutputsExport.end(),
                    [&](const RouteOutput &entry) { return entry.name == output.name && entry.type == output.type; });
    if (present) {
        return;
    }
    routeOutputsExport.push_back(output);
    notifyListeners();
}

std::vector<RouteOutput> RouteOutputNotifier::getRouteOutputNames() const {
    return ofType(routeOutputs, QStringLiteral("out"));
}

std::vector<RouteOutput> RouteOutputNotifier::getRouteBusNames() const {
    return ofType(routeOutputs, QStringLiteral("bus"));
}

std::vector<RouteOutput> RouteOutputNotifier::getRouteExportNames() const {
    return routeOutputsExport;
}

bool RouteOutputNotifier::hasOuts() const {
    // Only the first entry is looked at, and the empty check must stay in front, as front() on an
    // empty vector is undefined.
    return !routeOutputs.empty() && routeOutputs.front().getDisplayName() != u"missing value";
}

} // namespace kavrin
