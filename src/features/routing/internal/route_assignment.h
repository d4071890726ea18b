#pragma once

#include "base/async/cancellation.h"
#include "models/import/instrument.h"
#include "models/import/instrument_class.h"
#include "models/route_output.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace kavrin {

class Clock;
class ProviderContainer;

// A track belongs to a class when its instrument type, ignoring case, is the class's display name
// or one of its type ids; a track without a type belongs to none.
bool trackMatchesClass(const Instrument &track, const InstrumentClass &instrumentClass);

// The output a class route names: the first whose display name is the route exactly; else, for a
// route "Bus N…", the first that is "Bus N" or starts with "Bus N ", each output tested for both
// before the next one, so an earlier "Bus 3 (Stereo)" wins over a later "Bus 3".
std::optional<RouteOutput> resolveClassRoute(const std::vector<RouteOutput> &outputs, const QString &route);

inline constexpr std::chrono::milliseconds kOutputsCheckInterval{2000};

// Gives every track the destination its class names, once the import outputs exist: it checks
// every 2 s on `clock`, without limit, and ends with CancelledError at once when `owned` is
// cancelled (its page went). A hand-chosen
// destination stays; a track left without one gets the first output (in the first class's pass,
// as the assignment has always done), and no classes assigns nothing. `rebuild` runs after each
// class destination written.
QCoro::Task<> checkAndSetOutToInstrument(ProviderContainer &providers, Clock &clock, CancellationToken owned,
                                         std::function<void()> rebuild);

} // namespace kavrin
