#include "app/app_quit.h"

#include "base/async/clock.h"
#include "base/async/detached.h"

#include <QCoreApplication>
#include <QCoroTask>

namespace kavrin {

int runUntilQuit(DetachedWork &work, Clock &clock, std::chrono::milliseconds grace) {
    const int code = QCoreApplication::exec();
    // The app's own loop has ended; this one only lets the called-off work unwind.
    QCoro::waitFor(work.endAll(clock, grace));
    return code;
}

} // namespace kavrin
