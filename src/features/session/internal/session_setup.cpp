#include "features/session/internal/session_setup.h"

#include "engines/daw/session_setup.h"
#include "features/session/session_needs.h"

#include <QPointer>
#include <QWidget>

namespace kavrin {

QCoro::Task<> setSession(QWidget *anchor, SessionNeeds needs, bool getOuts,
                         std::optional<std::chrono::milliseconds> limit) {
    // The wait may outlast the screen that started it.
    const QPointer<QWidget> guarded(anchor);
    const bool stored = co_await setSession(needs.providers, limit);
    if (!getOuts) {
        co_return;
    }
    if (stored && !guarded.isNull()) {
        co_await needs.getOutputs(guarded.data());
    }
    co_await needs.focusZelta();
}

} // namespace kavrin
