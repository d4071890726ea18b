#pragma once

#include <functional>

namespace kavrin::companions {

// Call first in main, before any thread starts: SIGINT and SIGTERM are blocked so that only the
// watcher of serveUntilStopSignal takes them, and SIGPIPE is ignored so that a vanished client or a
// closed stdout can't end the program.
void blockStopSignals();

// Runs `serve` until it returns; a stop signal meanwhile calls `stop`, again until `serve` has
// returned, so a signal that comes before the server has started listening isn't lost.
void serveUntilStopSignal(const std::function<void()> &serve, const std::function<void()> &stop);

} // namespace kavrin::companions
