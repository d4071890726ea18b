/*
 * Ends a network reply that outlasts its bound. abortReplyAfter starts a detached coroutine that
 * sleeps on the clock and then queues a check to the reply's own thread; the caller gets a flag
 * shared with that coroutine. The clock must live until the sleep is over, while a reply deleted
 * earlier is simply skipped.
 */
#include "core/services/bounded_reply.h"

#include "core/async/detached.h"

#include <QNetworkReply>
#include <QPointer>

namespace kavrin {

namespace {

QCoro::Task<> abortWhenDue(Clock &clock, std::chrono::milliseconds bound, QPointer<QNetworkReply> reply,
                           std::function<bool()> stillDue, std::shared_ptr<bool> aborted) {
    co_await clock.delay(bound);
    if (reply.isNull()) {
        co_return;
    }
    QMetaObject::invokeMethod(
        reply.data(),
        [reply, stillDue = std::move(stillDue), aborted] {
            // Tested here and not before queueing, because the reply may finish, be deleted or
            // stop being due in between.
            if (!reply.isNull() && reply->isRunning() && (!stillDue || stillDue())) {
                *aborted = true;
                // The flag is set first because abort() emits finished() before it returns, and a
                // handler may read the flag there.
                reply->abort();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

std::shared_ptr<const bool> abortReplyAfter(Clock &clock, std::chrono::milliseconds bound, QNetworkReply &reply,
                                            std::function<bool()> stillDue) {
    auto aborted = std::make_shared<bool>(false);
    startDetached(abortWhenDue(clock, bound, QPointer<QNetworkReply>(&reply), std::move(stillDue), aborted));
    return aborted;
}

} // namespace kavrin
