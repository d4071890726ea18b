#pragma once

#include "base/async/clock.h"
#include "base/async/process_runner.h"
#include "engines/daw/logic/logic_project_control.h"
#include "models/batch/zelta_session.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace kavrin {

// What opening a queued session reaches: waits, osascript, the installed Pro Tools version, PTSL
// and Logic's keystrokes. Clock and process runner must outlive the call.
struct BatchBoucerSeams {
    Clock &clock;
    ProcessRunner &processes;
    // The installed Pro Tools version; empty when none is installed.
    std::function<QCoro::Task<QString>()> proToolsVersion;
    // PTSL CloseSession (saving); its failure reaches the caller.
    std::function<QCoro::Task<>()> closeSession;
    // PTSL OpenSession; never fails (its failures are logged).
    std::function<QCoro::Task<>(QString sessionPath)> openSession;
    LogicProjectControl logic;
};

// Opens a queued session in its DAW and waits until the DAW can be automated, dismissing the
// dialogs a loading session brings up. The wait is bounded; running out of it is no error.
class BatchBoucer {
public:
    static constexpr int proToolsPasses = 60;
    static constexpr int logicPasses = 5;
    static constexpr int noWindowLimit = 5;
    static constexpr std::chrono::seconds afterOpening{2};
    static constexpr std::chrono::seconds afterDismissing{3};
    static constexpr std::chrono::seconds betweenPasses{1};
    static constexpr std::chrono::milliseconds readyRecheck{500};
    static constexpr std::chrono::seconds beforeReturning{1};

    // Over the run's seams: DawServices, the app-wide PTSL repository and the installed version.
    static QCoro::Task<> openSession(ProviderContainer &ref, QString sessionPath, Daw daw);
    static QCoro::Task<> openSession(BatchBoucerSeams seams, QString sessionPath, Daw daw);

    // Whether a Pro Tools of this version opens a session over PTSL without the window wait.
    static bool opensDirectly(const QString &proToolsVersion);
};

} // namespace kavrin
