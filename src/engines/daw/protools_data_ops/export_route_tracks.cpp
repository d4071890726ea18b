/*
 * Finds the session tracks that end up in a given route, with one walk for Pro Tools and another
 * for Logic. The Pro Tools walk indexes the tracks by output and by parent folder when built, then
 * follows a route depth first through the routing folders it feeds. It works with positions in the
 * session's vector, which it holds by reference, so that vector must outlive the walk and stay
 * unchanged. The free functions turn the positions into copies of the tracks. The Logic walk
 * builds its own index and follows track inputs breadth first.
 */
#include "engines/daw/protools_data_ops/export_route_tracks.h"

#include "models/export/export_data_model.h"
#include "models/route_output.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <functional>

namespace kavrin {

QString routeKeyOf(const RouteOutput &output) { return output.getDisplayName(); }

ProToolsRouteWalk::ProToolsRouteWalk(const std::vector<TrackModel> &sessionTracks) : sessionTracks_(sessionTracks) {
    // Looked up by name once, so a session of many folders and buses is walked in one pass each.
    byOutput_.reserve(qsizetype(sessionTracks.size()));
    QSet<QString> folderNames;
    for (std::size_t i = 0; i < sessionTracks.size(); ++i) {
        const TrackModel &track = sessionTracks[i];
        // Tracks without an output are filed under the empty name, so an empty route key finds
        // them.
        byOutput_[track.output].push_back(i);
        if (track.type == TrackType::routingFolder) {
            folders_.push_back(i);
            folderNames.insert(track.name);
        }
    }
    // Only a routing folder's children are ever looked up.
    if (folderNames.isEmpty()) {
        return;
    }
    // A second pass, as a child can stand before its folder in the list: all folder names have to
    // be known first.
    for (std::size_t i = 0; i < sessionTracks.size(); ++i) {
        const TrackModel &track = sessionTracks[i];
        if (folderNames.contains(track.parent)) {
            childrenOf_[track.parent].push_back(i);
        }
    }
}

namespace {
// What `index` holds under `key`, read in place.
const std::vector<std::size_t> &positionsUnder(const QHash<QString, std::vector<std::size_t>> &index, const QString &key) {
    // Static, so the reference returned for a missing key stays valid after the call.
    static const std::vector<std::size_t> none;
    const auto found = index.constFind(key);
    return found != index.constEnd() ? *found : none;
}
} // namespace

// Example: folder "Mix" has input "Out 1" and holds an aux with input "Bus 3" and output "Out 1";
// "Kick" outputs to "Bus 3". Asked for "Out 1", the walk finds the aux, enters "Mix", visits "Bus
// 3" and finds "Kick". The result is "Kick" alone, since aux tracks are dropped at the end.
std::vector<std::size_t> ProToolsRouteWalk::tracksFeeding(const QString &routeKey) const {
    QSet<QString> visited;
    // Positions in the session, so a track found twice stands once and the order is of finding.
    std::vector<std::size_t> found;
    std::vector<bool> isFound(sessionTracks_.size(), false);

    const std::function<void(const QString &)> visit = [&](const QString &route) {
        if (visited.contains(route)) {
            return;
        }
        // Marked before the recursion below, so a bus that leads back to this route returns at
        // once.
        visited.insert(route);
        for (const std::size_t i : positionsUnder(byOutput_, route)) {
            if (!isFound[i]) {
                isFound[i] = true;
                found.push_back(i);
            }
        }
        for (const std::size_t f : folders_) {
            const TrackModel &folder = sessionTracks_[f];
            if (folder.input != route) {
                continue;
            }
            for (const std::size_t c : positionsUnder(childrenOf_, folder.name)) {
                const TrackModel &child = sessionTracks_[c];
                if (child.type == TrackType::aux && !child.input.isEmpty()) {
                    visit(child.input);
                }
                if (child.type == TrackType::routingFolder && !child.input.isEmpty()) {
                    visit(child.input);
                }
                if (!child.output.isEmpty() && child.output != route) {
                    visit(child.output);
                }
            }
        }
    };
    visit(routeKey);

    std::vector<std::size_t> result;
    result.reserve(found.size());
    for (const std::size_t i : found) {
        const TrackModel &track = sessionTracks_[i];
        // Compared with the asked key, not with the routes met on the way: a folder fed by a
        // deeper bus stays in the result.
        const bool fedFolder = track.type == TrackType::routingFolder && track.input == routeKey;
        if (track.type != TrackType::aux && !fedFolder) {
            result.push_back(i);
        }
    }
    return result;
}

std::vector<TrackModel> getTracksFromRouteForCategories(const QString &routeKey,
                                                        const std::vector<TrackModel> &sessionTracks) {
    std::vector<TrackModel> result;
    for (const std::size_t i : ProToolsRouteWalk(sessionTracks).tracksFeeding(routeKey)) {
        result.push_back(sessionTracks[i]);
    }
    return result;
}

std::vector<TrackModel> getTracksFromRouteForCategories(const QString &routeKey, const ExportDataModel &model) {
    return getTracksFromRouteForCategories(routeKey, model.sessionTracks);
}

std::vector<TrackModel> getTracksFromRouteForCategoriesLogic(const QString &routeKey,
                                                             const std::vector<TrackModel> &sessionTracks) {
    QHash<QString, std::vector<std::size_t>> byOutput;
    for (std::size_t i = 0; i < sessionTracks.size(); ++i) {
        // Unlike the Pro Tools index, this one leaves out tracks without an output, so an empty
        // key gives nothing.
        if (!sessionTracks[i].output.isEmpty()) {
            byOutput[sessionTracks[i].output].push_back(i);
        }
    }
    std::vector<TrackModel> result;
    std::deque<QString> queue{routeKey};
    QSet<QString> visited;
    while (!queue.empty()) {
        const QString name = queue.front();
        queue.pop_front();
        // Checked when a name is taken out, because several tracks can queue the same bus before
        // it is first visited.
        if (visited.contains(name)) {
            continue;
        }
        visited.insert(name);
        const auto group = byOutput.constFind(name);
        if (group == byOutput.constEnd()) {
            continue;
        }
        for (const std::size_t i : *group) {
            // Needs no check for duplicates: a track stands in one output group, and each group is
            // read once. Aux tracks and folders are kept here.
            result.push_back(sessionTracks[i]);
            if (!sessionTracks[i].input.isEmpty()) {
                queue.push_back(sessionTracks[i].input);
            }
        }
    }
    return result;
}

std::vector<TrackModel> getTracksFromRouteForCategoriesLogic(const QString &routeKey, const ExportDataModel &model) {
    return getTracksFromRouteForCategoriesLogic(routeKey, model.sessionTracks);
}

} // namespace kavrin
