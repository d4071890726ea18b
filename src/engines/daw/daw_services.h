#pragma once

#include "base/async/clock.h"
#include "base/async/process_runner.h"
#include "base/config/endpoints.h"
#include "base/paths/paths.h"
#include "engines/daw/logic/logic_driver.h"
#include "engines/daw/logic/logic_runner.h"
#include "engines/repositories/companion_http.h"
#include "state/provider_container.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrin {

class LocalServerApi;

// What the app-wide DAW reads need (detection, the session poll, outputs and buses, the language
// check): the seams of the run, never a global. The start-up puts one in the container; a test its
// own. Read without one, dawServicesProvider fails with a StateError.
struct DawServices {
    Clock &clock;
    ProcessRunner &processes;
    // The start-up fills these three from the run's Endpoints and Paths; a test names its own.
    // PTSL's address; each session read opens its own channel there. Empty: none to reach.
    QString ptslAddress;
    // Where the DAWs are installed.
    QString applications = QString::fromLatin1(Paths::kApplications);
    // The local server's port and the user's secret file, for the scripts that call it with curl.
    int localServerPort = Endpoints::kDefaultLocalServerPort;
    QString secretFile;
    // A local server client with the given bounds; none: Logic's local-server steps fail.
    std::function<std::unique_ptr<LocalServerApi>(HttpBounds)> makeLocalServer;
    // Shared by every Logic script of the run.
    std::shared_ptr<LogicProcessNameCache> logicProcessName = std::make_shared<LogicProcessNameCache>();
    QString cliclickPath = QStringLiteral("/usr/local/bin/cliclick");
    // The running program's own path: focusZelta brings it back to the front.
    QString executablePath;
    // Bounds on the reads of one session-poll pass: pgrep and the Logic title script are killed
    // past them, so a hung DAW delays one pass, never the loop.
    std::chrono::milliseconds pgrepLimit{std::chrono::seconds(5)};
    std::chrono::milliseconds titleScriptLimit{std::chrono::seconds(10)};
    // PTSL registration of a session read.
    std::chrono::milliseconds ptslRegisterLimit{std::chrono::seconds(8)};

    LogicScriptRunner logicRunner() const { return LogicScriptRunner(processes, logicProcessName); }
    // The Logic side as the automations make it (for the track list and focusZelta).
    LogicServices logicServices() const;
};

// The run's DAW services: PTSL, the local server and the DAWs' folder as its Endpoints and Paths
// name them, and `executablePath` the program focusZelta brings back.
std::shared_ptr<DawServices> dawServicesForRun(Clock &clock, ProcessRunner &processes, const Endpoints &endpoints,
                                               const Paths &paths, QString executablePath);

extern const Provider<DawServices> dawServicesProvider;

// Brings the app itself to the front with the run's seams; never fails but for CancelledError.
QCoro::Task<> focusZelta(std::shared_ptr<const DawServices> services);

} // namespace kavrin
