#include "engines/services/http_call.h"

#include "base/async/errors.h"
#include "engines/services/bounded_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace kavrin {

QCoro::Task<HttpAnswer> sendHttp(QNetworkAccessManager &network, Clock &clock,
                                 std::chrono::milliseconds timeout, HttpCall call,
                                 QString service) {
    // Redirects aren't followed: they would carry the caller's keys and tokens to another address.
    call.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const OwnedReply reply(network.sendCustomRequest(call.request, call.verb, call.body));
    // The clock decides, so a test's fake clock can make a call time out without waiting.
    const auto timedOut = abortReplyAfter(clock, timeout, *reply);
    co_await replyFinished(reply.get());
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
