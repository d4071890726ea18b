#pragma once

#include "models/change_notifier.h"

#include <QString>

namespace kavrin {

// The session or project open in the DAW.
class SessionInfoNotifier : public ChangeNotifier {
public:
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
    void setIsBatchRecalling(bool flag);

    // Forgets the session; the poll's last path and the change and recall flags stay.
    void resetValues();
};

} // namespace kavrin
