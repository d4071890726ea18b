/*
 * Supplies queue runs with analytics that do not stop them: a failed serial read becomes an empty
 * string, and a clicked event is sent detached, without its caller waiting.
 */
#include "features/kit/queue_analytics.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/supabase_client.h"
#include "engines/services/system_info.h"
#include "ui/shell/app_context.h"
#include "ui/shell/session_services.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The arguments are taken by value so that they live in the coroutine's own frame; the caller's
// session and event name may be gone before the sending ends.
QCoro::Task<> sendBrevo(std::function<QCoro::Task<>(QString, QString)> send, QString token, QString name) {
    co_await requireService(send, "sendBrevoEvent")(std::move(token), std::move(name));
}

} // namespace

QCoro::Task<QString> serialForAnalytics(AppContext &context) {
    try {
        co_return co_await systemInfoOf(context).getMacSerial();
    } catch (const CancelledError &) {
        // Cancellation must reach the awaiting run, so it is passed on before the general handler
        // can turn it into an empty serial.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Serial number unreadable: "_s + errorText(error), LogLevel::error);
    }
    co_return QString();
}

void sendClickedEvent(AppContext &context, const QString &eventName) {
    const std::optional<SupabaseSession> *session = context.backend ? &context.backend->currentSession() : nullptr;
    if (session == nullptr || !session->has_value()) {
        logDebug(u"Error event"_s, LogLevel::error);
        return;
    }
    startDetached(sendBrevo(context.sessions.sendBrevoEvent, (*session)->accessToken, eventName));
}

} // namespace kavrin
