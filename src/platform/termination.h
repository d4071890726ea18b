#pragma once

#include <chrono>

class QCoreApplication;

namespace kavrin {

// How long a termination signal waits for the event loop before it ends the process itself.
inline constexpr std::chrono::milliseconds kTerminationGrace{3000};

// Makes SIGTERM, SIGINT and SIGHUP end the process whatever it is doing: each is handed to the
// event loop once there is one (quitOnTerminationSignals), and when no loop takes it up within
// `grace` (none yet, or one held by a call that blocks) the process ends as the signal's default
// would. Call it first in main, before anything that may block.
void endOnTerminationSignals(std::chrono::milliseconds grace = kTerminationGrace);

// Turns those signals into a clean quit of `app`'s event loop, so that a session manager, a
// terminal or a test can ask the app to end; the grace of endOnTerminationSignals still holds.
void quitOnTerminationSignals(QCoreApplication &app);

} // namespace kavrin
