/*
 * Writes app-wide flags and tells the store's listeners. The two DAW fields stay silent for an
 * equal value, while the other setters notify on each call, even when nothing changed.
 */
#include "state/utility_states.h"

#include "state/store_setters.h"

namespace kavrin {

void UtilityStates::setDawSession(Daw own) {
    setOnChange(*this, currentDaw, own);
}

void UtilityStates::setCurrentDaw(RunningDaw running) {
    setOnChange(*this, daw, running);
}

// One-way: the class has no setter that lowers this flag again.
void UtilityStates::setIsProtoolsRunning() {
    setAndNotify(*this, isProtoolsRunning, true);
}

void UtilityStates::setOnboarding() {
    setAndNotify(*this, onboarding, true);
}

void UtilityStates::setProtoolsSet(bool flag) {
    setAndNotify(*this, protoolsSet, flag);
}

void UtilityStates::setBusy(bool flag) {
    setAndNotify(*this, busy, flag);
}

void UtilityStates::setGettingExportTracks(bool flag) {
    setAndNotify(*this, gettingExportTracks, flag);
}

void UtilityStates::setExportTrackCount(int count) {
    setAndNotify(*this, exportTrackCount, count);
}

} // namespace kavrin
