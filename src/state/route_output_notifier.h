#pragma once

#include "models/change_notifier.h"
#include "models/route_output.h"

#include <vector>

namespace kavrin {

// The outputs and buses read from the DAW, for import and for export, and the routing switches.
class RouteOutputNotifier : public ChangeNotifier {
public:
    // Route imported tracks to their class's destination (preference key "isRoutingActive").
    bool isRoutingActive = false;
    // Move imported tracks into routing folders (preference key "moveTracks").
    bool moveTracksToFolder = false;
    std::vector<RouteOutput> routeOutputs;
    std::vector<RouteOutput> routeOutputsExport;

    void setRoutingActive(bool flag);
    void setMoveTracksToFolder(bool flag);
    void addAllRouteOutputs(std::vector<RouteOutput> list);
    void setRouteOutputsExport(std::vector<RouteOutput> list);
    // Appends unless an entry of that name is there (then nobody hears of it).
    void addRouteOutput(const RouteOutput &output);
    // Appends unless an entry of that name and type is there.
    void addRouteExport(const RouteOutput &output);

    // The import entries of type "out" / "bus", and every export entry, in order.
    std::vector<RouteOutput> getRouteOutputNames() const;
    std::vector<RouteOutput> getRouteBusNames() const;
    std::vector<RouteOutput> getRouteExportNames() const;
    // False when the DAW answered with an empty value ("missing value") in place of its outputs,
    // and when there are no entries at all.
    bool hasOuts() const;
};

} // namespace kavrin
