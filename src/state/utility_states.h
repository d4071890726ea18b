#pragma once

#include "models/change_notifier.h"
#include "models/daw.h"

#include <optional>

namespace kavrin {

// App-wide flags: the DAWs found, the DAW the app works with, and whether a long operation runs.
class UtilityStates : public ChangeNotifier {
public:
    // The Export module is reading the session's tracks; an overlay covers the export screen.
    bool gettingExportTracks = false;
    // How many tracks that reading found.
    int exportTrackCount = 0;
    bool isProtoolsRunning = false;
    // The DAW the app works with. The session poll also writes it.
    Daw currentDaw = Daw::protools;
    // Pro Tools is the installed DAW (false: Logic Pro is).
    bool protoolsSet = true;
    // The DAWs running; empty until the first detection.
    std::optional<RunningDaw> daw;
    // The sign-in flow is to show the first-run tour.
    bool onboarding = false;
    // Deep links and shortcut prints are ignored while set.
    bool busy = false;

    // The names cross over: setDawSession writes currentDaw and setCurrentDaw writes daw. Both
    // notify only on a change.
    void setDawSession(Daw own);
    void setCurrentDaw(RunningDaw running);

    void setIsProtoolsRunning();
    void setOnboarding();
    void setProtoolsSet(bool flag);
    void setBusy(bool flag);
    void setGettingExportTracks(bool flag);
    void setExportTrackCount(int count);
};

} // namespace kavrin
