#include "features/session/internal/session_setup.h"

#include "base/async/signal_wait.h"
#include "engines/daw/session_setup.h"
#include "features/session/session_needs.h"

#include <QWidget>

namespace kavrin {

QCoro::Task<> setSession(QWidget *anchor, SessionNeeds needs, bool getOuts,
                         std::optional<std::chrono::milliseconds> limit) {
    // The session is stored whatever happens to the screen; its outputs are read for it only
    // while it is there.
    const CancellationToken screen = endsWith(anchor);
    const bool stored = co_await setSession(needs.providers, limit);
    if (!getOuts) {
        co_return;
    }
    if (stored && anchor != nullptr && !screen.isCancellationRequested()) {
        co_await needs.getOutputs(anchor);
    }
    co_await needs.focusZelta();
}

} // namespace kavrin
