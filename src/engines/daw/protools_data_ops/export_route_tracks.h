#pragma once

#include "models/export/track_model.h"

#include <QHash>
#include <QString>

#include <vector>

namespace kavrin {

class ExportDataModel;
struct RouteOutput;

// The key a category's routing source is matched by: its display name (state words and one
// leading blank removed). Session tracks' inputs and outputs are compared with it as they are.
QString routeKeyOf(const RouteOutput &output);

// Pro Tools: the session tracks that feed `routeKey`, in order of first finding. Tracks output to
// the route count, and the route is followed through the routing folders whose input it is: each
// child's aux input, folder input and output lead on. Each route name is walked once, so bus
// cycles end. Aux tracks and the folders fed by the route itself are not part of the result.
std::vector<TrackModel> getTracksFromRouteForCategories(const QString &routeKey, const std::vector<TrackModel> &sessionTracks);

// The same walk for many routes over one session: the session is indexed once.
class ProToolsRouteWalk {
public:
    explicit ProToolsRouteWalk(const std::vector<TrackModel> &sessionTracks);
    // Positions in the session of the tracks getTracksFromRouteForCategories returns, in its order.
    std::vector<std::size_t> tracksFeeding(const QString &routeKey) const;

private:
    const std::vector<TrackModel> &sessionTracks_;
    QHash<QString, std::vector<std::size_t>> byOutput_;
    QHash<QString, std::vector<std::size_t>> childrenOf_;
    std::vector<std::size_t> folders_;
};
std::vector<TrackModel> getTracksFromRouteForCategories(const QString &routeKey, const ExportDataModel &model);

// Logic Pro: breadth first from `routeKey`, each track output to a visited name counts, and its
// input (a bus) is visited next.
std::vector<TrackModel> getTracksFromRouteForCategoriesLogic(const QString &routeKey,
                                                             const std::vector<TrackModel> &sessionTracks);
std::vector<TrackModel> getTracksFromRouteForCategoriesLogic(const QString &routeKey, const ExportDataModel &model);

} // namespace kavrin
