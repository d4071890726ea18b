#include "engines/services/bounded_reply.h"

#include "base/async/errors.h"
#include "base/async/signal_wait.h"

namespace kavrin {

std::shared_ptr<const bool> abortReplyAfter(Clock &clock, std::chrono::milliseconds bound, QNetworkReply &reply,
                                            std::function<bool()> stillDue, const CancellationToken &owner) {
    auto aborted = std::make_shared<bool>(false);
    const QPointer<QNetworkReply> watched(&reply);
    auto limit = std::make_shared<TimeLimit>(clock, bound, [watched, stillDue = std::move(stillDue), aborted] {
        if (watched.isNull()) {
            return;
        }
        QMetaObject::invokeMethod(
            watched.data(),
            [watched, stillDue, aborted] {
                if (!watched.isNull() && watched->isRunning() && (!stillDue || stillDue())) {
                    *aborted = true;
                    watched->abort();
                }
            },
            Qt::QueuedConnection);
    }, owner);
    // The limit lives as long as the reply runs: a reply that ended, or went, holds no delay.
    QObject::connect(&reply, &QNetworkReply::finished, &reply, [limit] { limit->stop(); });
    return aborted;
}

CancellationRegistration abortReplyWhenGone(QNetworkReply &reply, const CancellationToken &owner) {
    const QPointer<QNetworkReply> watched(&reply);
    return owner.onCancellation([watched] {
        if (watched.isNull()) {
            return;
        }
        QMetaObject::invokeMethod(
            watched.data(),
            [watched] {
                if (!watched.isNull()) {
                    watched->abort();
                }
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<> replyFinished(QNetworkReply *reply) {
    if (reply->isFinished()) {
        co_return;
    }
    // The wait resumes from the event loop, so the reply can go between its end and the resume.
    const QPointer<QNetworkReply> alive(reply);
    // No limit is asked for here (the callers bound their replies themselves), so no clock is read.
    if (!co_await waitForSignal(reply, &QNetworkReply::finished, systemClock(), std::nullopt) || alive.isNull()) {
        throw CancelledError("The reply went with its network manager.");
    }
}

} // namespace kavrin
