#pragma once

#include "base/async/clock.h"

#include <QCoroTask>

#include <chrono>

namespace kavrin {

// How long one probe may wait for the connection before it counts as "not running".
inline constexpr std::chrono::milliseconds kLocalServerProbeLimit{std::chrono::seconds(3)};

// Whether something accepts a TCP connection on the loopback port: the local server's liveness
// probe. The connection is closed at once; a peer that neither accepts nor refuses within `limit`
// on `clock` counts as not listening.
QCoro::Task<bool> isPortListening(Clock &clock, int port, std::chrono::milliseconds limit = kLocalServerProbeLimit);

} // namespace kavrin
