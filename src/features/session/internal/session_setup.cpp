#include "features/session/internal/session_setup.h"

#include "engines/daw/session_setup.h"
#include "ui/shell/app_context.h"

#include <QPointer>
#include <QWidget>

namespace kavrin {

QCoro::Task<> setSession(QWidget *anchor, AppContext &context, bool getOuts,
                         std::optional<std::chrono::milliseconds> limit) {
    // The wait may outlast the screen that started it.
    const QPointer<QWidget> guarded(anchor);
    const bool stored = co_await setSession(context.providers, limit);
    if (!getOuts) {
        co_return;
    }
    if (stored && !guarded.isNull()) {
        co_await requireService(context.getOutputs, "getOutputs")(guarded.data());
    }
    co_await requireService(context.sessions.focusZelta, "focusZelta")();
}

} // namespace kavrin
