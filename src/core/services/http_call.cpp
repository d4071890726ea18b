#include "core/services/http_call.h"

#include "core/async/detached.h"
#include "core/async/errors.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace kavrin {

namespace {

// Aborts the reply when the time runs out first. The clock decides, so a test's fake clock can
// make a call time out without waiting.
QCoro::Task<> abortAfter(Clock &clock, std::chrono::milliseconds timeout, QPointer<QNetworkReply> reply,
                         std::shared_ptr<bool> timedOut) {
    co_await clock.delay(timeout);
    if (reply && !reply->isFinished()) {
        *timedOut = true;
        reply->abort();
    }
}

} // namespace

QCoro::Task<HttpAnswer> sendHttp(QNetworkAccessManager &network, Clock &clock,
                                 std::chrono::milliseconds timeout, HttpCall call,
                                 QString service) {
    // Redirects aren't followed: they would carry the caller's keys and tokens to another address.
    call.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network.sendCustomRequest(call.request, call.verb, call.body),
        [](QNetworkReply *r) { r->deleteLater(); });
    auto timedOut = std::make_shared<bool>(false);
    startDetached(abortAfter(clock, timeout, QPointer<QNetworkReply>(reply.get()), timedOut));
    if (!reply->isFinished()) {
        co_await qCoro(reply.get()).waitForFinished();
    }
    if (*timedOut) {
        throw TimeoutError(QStringLiteral("%1 did not answer within %2 s")
                               .arg(service)
                               .arg(static_cast<double>(timeout.count()) / 1000.0));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw Failure(QStringLiteral("%1 could not be reached: %2").arg(service, reply->errorString()));
    }
    co_return HttpAnswer{status.toInt(), reply->readAll()};
}

} // namespace kavrin
