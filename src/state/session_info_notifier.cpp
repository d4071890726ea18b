/*
 * Holds what is known of the current session, with flags for loading, change and batch recall, and
 * notifies watchers through its setters. The batch recall flag can also be lowered by a timed
 * wait, kept in recallingReset_, which both methods for that flag share.
 */
#include "state/session_info_notifier.h"

#include "base/async/clock.h"
#include "state/store_setters.h"

namespace kavrin {

SessionInfoNotifier::SessionInfoNotifier() = default;
SessionInfoNotifier::~SessionInfoNotifier() = default;

void SessionInfoNotifier::setSessionName(const QString &name) {
    setOnChange(*this, sessionName, name);
}

void SessionInfoNotifier::setSessionPath(const QString &path) {
    setOnChange(*this, sessionPath, path);
}

void SessionInfoNotifier::setSessionPathForCheck(const QString &path) {
    setOnChange(*this, sessionPathForCheck, path);
}

void SessionInfoNotifier::setSessionSampleRate(int hz) {
    // Rate and kHz value change together under one notification; dividing by 1000.0 keeps the
    // fraction, so 44100 gives 44.1.
    if (hz == sessionSampleRate) {
        return;
    }
    sessionSampleRate = hz;
    sessionSampleRateKHz = hz / 1000.0;
    notifyListeners();
}

void SessionInfoNotifier::setSessionBitDepth(int bits) {
    setOnChange(*this, sessionBitDepth, QString::number(bits));
}

int SessionInfoNotifier::getSessionBitDepth() const {
    // The depth is stored as text, so an empty one, as after resetValues, reads as 0.
    return sessionBitDepth.toInt();
}

void SessionInfoNotifier::setLoading(bool flag) {
    setAndNotify(*this, loading, flag);
}

void SessionInfoNotifier::setChangedSession(bool flag) {
    setAndNotify(*this, changedSession, flag);
}

void SessionInfoNotifier::setIsBatchRecalling(bool flag) {
    // Drops a pending wait first, or one begun earlier could still lower a flag raised here.
    recallingReset_.reset();
    setAndNotify(*this, isBatchRecalling, flag);
}

void SessionInfoNotifier::clearIsBatchRecallingAfter(Clock &clock, std::chrono::milliseconds after) {
    // The store owns the wait, so it ends with the store and never lowers the flag of a later set.
    recallingReset_ = std::make_unique<TimeLimit>(clock, after, [this] { setAndNotify(*this, isBatchRecalling, false); });
}

// Writes the fields directly so that watchers hear once, after all are cleared.
// sessionPathForCheck, changedSession, isBatchRecalling and a pending wait stay as they are.
void SessionInfoNotifier::resetValues() {
    loading = false;
    sessionName.clear();
    sessionPath.clear();
    sessionBitDepth.clear();
    sessionSampleRate = 0;
    sessionSampleRateKHz = 0;
    notifyListeners();
}

} // namespace kavrin
