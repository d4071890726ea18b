#pragma once

class QCoreApplication;

namespace kavrin {

// Turns SIGTERM, SIGINT and SIGHUP into a clean quit of the event loop, so that a session manager,
// a terminal or a test can ask the app to end.
void quitOnTerminationSignals(QCoreApplication &app);

} // namespace kavrin
