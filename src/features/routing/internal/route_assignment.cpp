/*
 * Matches tracks to instrument classes and class routes to outputs, then writes the result to the
 * tracks. The assignment polls until outputs exist, copies them, and walks every track once for
 * each class. A class route that resolves replaces the track's destination unless the track is
 * marked routeSet; a track still without one falls back to the first output.
 */
#include "features/routing/internal/route_assignment.h"

#include "base/async/clock.h"
#include "base/utils/log.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"

#include <QRegularExpression>

#include <memory>

namespace kavrin {

using namespace Qt::StringLiterals;

bool trackMatchesClass(const Instrument &track, const InstrumentClass &instrumentClass) {
    return track.instrumentType && instrumentClass.matchesInstrumentType(*track.instrumentType);
}

std::optional<RouteOutput> resolveClassRoute(const std::vector<RouteOutput> &outputs, const QString &route) {
    for (const RouteOutput &output : outputs) {
        if (output.getDisplayName() == route) {
            return output;
        }
    }
    if (route.isEmpty()) {
        return std::nullopt;
    }
    // ASCII digits and an ASCII word boundary: "Bus 3" of "Bus 3 (Stereo)" or "Bus 3-4", never of "Bus 30".
    static const QRegularExpression busNumber(u"^Bus ([0-9]+)(?![0-9A-Za-z_])"_s);
    const QRegularExpressionMatch match = busNumber.match(route);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString bus = u"Bus "_s + match.captured(1);
    // The blank keeps longer numbers out: the route "Bus 3-4" gives "Bus 3", which accepts "Bus 3
    // (Stereo)" but not "Bus 30".
    const QString busAndBlank = bus + u' ';
    for (const RouteOutput &output : outputs) {
        const QString name = output.getDisplayName();
        if (name == bus || name.startsWith(busAndBlank)) {
            return output;
        }
    }
    return std::nullopt;
}

QCoro::Task<> checkAndSetOutToInstrument(ProviderContainer &providers, Clock &clock, CancellationToken owned,
                                         std::function<void()> rebuild) {
    const auto routes = providers.read(routeOutputProvider);
    while (routes->routeOutputs.empty()) {
        co_await clock.delay(kOutputsCheckInterval, owned);
    }
    // This run works on the outputs as they are now; later changes wait for the next run.
    const std::vector<RouteOutput> outputs = routes->routeOutputs;
    // The wait above ended with at least one output, and the reference points into this run's own
    // copy, so a change in the notifier can't invalidate it.
    const RouteOutput &first = outputs.front();
    const auto store = providers.read(instrumentNotifierProvider);
    const std::vector<InstrumentClass> classes = providers.read(instrumentProvider)->instruments;
    for (const InstrumentClass &instrumentClass : classes) {
        const QString &route = instrumentClass.route;
        // A copy: the store's updates may replace its list while this pass walks it.
        const InstrumentNotifier::Tracks tracks = store->tracks;
        for (const std::shared_ptr<Instrument> &track : tracks) {
            if (trackMatchesClass(*track, instrumentClass)) {
                // A route that resolves to nothing leaves the track's destination as it was.
                // routeSet is only read here, so a track that matches two classes can be written
                // twice, the later class winning.
                if (const auto found = resolveClassRoute(outputs, route); found && !track->routeSet) {
                    track->outputRoute = *found;
                    store->updateInstrument(track);
                    if (rebuild) {
                        rebuild();
                    }
                }
            }
            // Tested for tracks of other classes too. With classes A and B, a B track without a
            // destination gets the first output in A's pass, and B's pass then replaces it if its
            // route resolves and routeSet is false. The fallback doesn't run rebuild.
            if (!track->outputRoute) {
                logDebug(u"Routing: no bus matched \""_s + route + u"\" for "_s + track->name +
                         u" \u2014 falling back to "_s + first.getDisplayName());
                track->outputRoute = first;
                store->updateInstrument(track);
            }
        }
    }
}

} // namespace kavrin
