#include "engines/repositories/companion_http.h"

#include "base/async/on_worker.h"
#include "base/config/companion_secret.h"
#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "engines/services/bounded_reply.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

enum class Phase { connecting, receiving, finished };

struct Watch {
    Phase phase = Phase::connecting;
    std::shared_ptr<const bool> connectExpired;
    std::shared_ptr<const bool> receiveExpired;
};

bool expired(const std::shared_ptr<const bool> &flag) { return flag && *flag; }

// An answer this long (waveform peaks, say) is parsed off the UI thread: even a thousand peaks
// take longer to parse than the hop to a worker and back. Short answers (a classification) are
// parsed in place.
constexpr qsizetype kParseAwayBytes = 4 * 1024;

QCoro::Task<nlohmann::json> decodeBody(const QNetworkReply &reply, QByteArray body) {
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    if (!type.contains(u"json"_s, Qt::CaseInsensitive)) {
        co_return nlohmann::json(body.toStdString());
    }
    if (body.trimmed().isEmpty()) {
        co_return nlohmann::json(nullptr);
    }
    const auto parse = [body] { return parseBoundedJson<nlohmann::json>(body.begin(), body.end()); };
    nlohmann::json decoded;
    if (body.size() >= kParseAwayBytes) {
        decoded = co_await onWorker(parse);
    } else {
        decoded = parse();
    }
    if (decoded.is_discarded()) {
        throw CompanionHttpError(kNetworkErrorText);
    }
    co_return decoded;
}

constexpr const char *kOwnerGone = "The call's owner went.";

QCoro::Task<HttpResponse> exchange(QNetworkAccessManager &network, Clock &clock, HttpExchange call,
                                   HttpBounds bounds) {
    const CancellationToken owner = bounds.owner;
    owner.throwIfCancellationRequested(kOwnerGone);
    QNetworkRequest request(call.url);
    if (call.jsonBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    }
    if (!call.secret.isEmpty()) {
        request.setRawHeader(QByteArray(kCompanionSecretHeader.data(), kCompanionSecretHeader.size()), call.secret);
    }
    // A request with a verb that carries a body always sends one, empty or not, so that its length
    // is stated.
    const bool carriesBody = call.jsonBody || call.verb != "GET";
    QNetworkReply *sent = carriesBody ? network.sendCustomRequest(request, call.verb, call.jsonBody.value_or(QByteArray()))
                                      : network.sendCustomRequest(request, call.verb);
    const OwnedReply reply(sent);
    auto watch = std::make_shared<Watch>();
    const QPointer<QNetworkReply> watched(sent);

    const CancellationRegistration ownerGone = abortReplyWhenGone(*sent, owner);
    if (bounds.connect) {
        watch->connectExpired = abortReplyAfter(
            clock, *bounds.connect, *sent, [watch] { return watch->phase == Phase::connecting; }, owner);
    }
    // The slot comes from the event loop and may come after the owner went, the clock with it: it
    // reads the clock only while the owner stands.
    QObject::connect(sent, &QNetworkReply::requestSent, sent, [&clock, bounds, watched, watch] {
        if (watch->phase != Phase::connecting || watched.isNull() || bounds.owner.isCancellationRequested()) {
            return;
        }
        watch->phase = Phase::receiving;
        if (bounds.receive) {
            watch->receiveExpired = abortReplyAfter(
                clock, *bounds.receive, *watched, [watch] { return watch->phase == Phase::receiving; }, bounds.owner);
        }
    });

    co_await replyFinished(sent);
    watch->phase = Phase::finished;
    owner.throwIfCancellationRequested(kOwnerGone);

    if (expired(watch->connectExpired)) {
        throw CompanionHttpError(kConnectionTimeoutText);
    }
    if (expired(watch->receiveExpired)) {
        throw CompanionHttpError(kReceiveTimeoutText);
    }
    const QVariant statusValue = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status = statusValue.isValid() ? std::optional(statusValue.toInt()) : std::nullopt;
    if (status == 401) {
        const QString text = refusedSecretText(call.url);
        logDebug(text, LogLevel::error);
        throw CompanionHttpError(text, status);
    }
    if (status && (*status < 200 || *status > 299)) {
        throw CompanionHttpError(badResponseText(status), status);
    }
    if (sent->error() != QNetworkReply::NoError) {
        throw CompanionHttpError(kNetworkErrorText);
    }
    if (!status) {
        throw CompanionHttpError(badResponseText(std::nullopt));
    }
    HttpResponse response;
    response.status = *status;
    response.body = sent->readAll();
    response.data = co_await decodeBody(*sent, response.body);
    co_return response;
}

} // namespace

QString refusedSecretText(const QUrl &url) {
    return u"The program answering on port %1 refused this user's secret: it belongs to another user of this "
           u"computer (or was started with another secret file), so Kavrin can't use it. Quit Kavrin in the other "
           u"user's account, or restart Kavrin."_s.arg(url.port());
}

QString badResponseText(std::optional<int> status) {
    return u"Bad response: "_s + (status ? QString::number(*status) : u"null"_s);
}

QCoro::Task<HttpResponse> exchangeWithCompanion(QNetworkAccessManager &network, Clock &clock,
                                                HttpExchange call, HttpBounds bounds) {
    try {
        co_return co_await exchange(network, clock, std::move(call), bounds);
    } catch (const CompanionHttpError &) {
        throw;
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        throw CompanionHttpError(kUnexpectedErrorText);
    }
}

void useDirectConnections(QNetworkAccessManager &network) { network.setProxy(QNetworkProxy::NoProxy); }

} // namespace kavrin
