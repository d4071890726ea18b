#pragma once

#include "models/change_notifier.h"

#include <QString>

#include <chrono>
#include <memory>

namespace kavrin {

class Clock;
class TimeLimit;

// The session or project open in the DAW.
class SessionInfoNotifier : public ChangeNotifier {
public:
    SessionInfoNotifier();
    ~SessionInfoNotifier() override;

    // The app is creating or opening a session.
    bool loading = false;
    // "@@@PROTOOLSCLOSED@@@" / "@@@LOGICCLOSED@@@" stand here while that DAW has no session open.
    QString sessionName;
    QString sessionPath;
    // The path the session poll saw last; a difference means the session changed.
    QString sessionPathForCheck;
    // Decimal text ("24"); empty until a session's depth is known.
    QString sessionBitDepth;
    double sessionSampleRateKHz = 0;
    int sessionSampleRate = 0;
    bool changedSession = false;
    bool isBatchRecalling = false;

    // Name, path, path-for-check, rate and depth notify only on a change.
    void setSessionName(const QString &name);
    void setSessionPath(const QString &path);
    void setSessionPathForCheck(const QString &path);
    // Also keeps the rate in kHz for display (44100 gives 44.1).
    void setSessionSampleRate(int hz);
    void setSessionBitDepth(int bits);
    // The depth as a number; 0 while none is known.
    int getSessionBitDepth() const;

    void setLoading(bool flag);
    void setChangedSession(bool flag);
    // Also calls off a lowering still pending: an earlier recall's timer must not lower the flag
    // of the recall now opening its session.
    void setIsBatchRecalling(bool flag);
    // Lowers the recalling flag `after` from now on `clock`, unless it is set before then.
    void clearIsBatchRecallingAfter(Clock &clock, std::chrono::milliseconds after);

    // Forgets the session; the poll's last path and the change and recall flags stay.
    void resetValues();

private:
    std::unique_ptr<TimeLimit> recallingReset_;
};

} // namespace kavrin
