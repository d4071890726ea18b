/*
 * Posts named events to the website, each until its stored counter reaches 2, and decides which
 * base addresses may receive the session token. sendBrevoEvent keeps sends of the same name from
 * overlapping and logs failures; send does the work. The counter rises only after a 2xx answer, so
 * a failed send can be tried again by a later call.
 */
#include "engines/services/marketing.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/http_call.h"
#include "state/preferences.h"

#include <QHostAddress>
#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

bool isLoopbackHost(const QString &host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString originOf(const QUrl &url) {
    // Leaves scheme, host and port in lower case. A default port isn't filled in, so an address
    // with :80 differs from the same one without it.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
        .toString(QUrl::FullyEncoded)
        .toLower();
}

} // namespace

int marketingEventCount(const Preferences &preferences, const QString &eventName) {
    const std::optional<QVariant> stored = preferences.value(eventName);
    if (!stored) {
        // A missing counter reads as 1, not 0, so a single successful send brings it to 2 and ends
        // the event.
        return 1;
    }
    // A settings file gives integers back as text; anything that does not read whole is no counter.
    bool ok = false;
    const int count = stored->typeId() == QMetaType::QString ? stored->toString().toInt(&ok) : stored->toInt(&ok);
    // The type is checked as well because a stored double such as 2.5 would convert to an int
    // without an error.
    const bool integral = stored->typeId() == QMetaType::Int || stored->typeId() == QMetaType::LongLong ||
                          stored->typeId() == QMetaType::UInt || stored->typeId() == QMetaType::QString;
    if (!ok || !integral) {
        throw Failure(u"The counter of %1 is not an integer: %2"_s.arg(eventName, stored->toString()));
    }
    return count;
}

bool isTokenBase(const QUrl &base, const std::function<bool(const QString &)> &isAllowedHttps,
                 const QString &loopbackOrigin) {
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = base.scheme().toLower();
    if (scheme == u"https"_s) {
        return isAllowedHttps && isAllowedHttps(base.toString());
    }
    return scheme == u"http"_s && !loopbackOrigin.isEmpty() && isLoopbackHost(base.host()) &&
           originOf(base) == originOf(QUrl(loopbackOrigin));
}

std::shared_ptr<MarketingEvents> MarketingEvents::create(MarketingOptions options, Preferences &preferences,
                                                         Clock &clock) {
    // The object must be owned by a shared_ptr, since sendBrevoEvent calls shared_from_this.
    return std::shared_ptr<MarketingEvents>(new MarketingEvents(std::move(options), preferences, clock));
}

MarketingEvents::MarketingEvents(MarketingOptions options, Preferences &preferences, Clock &clock)
    : options_(std::move(options)), preferences_(preferences), clock_(clock),
      network_(std::make_unique<QNetworkAccessManager>()) {}

MarketingEvents::~MarketingEvents() = default;

QCoro::Task<> MarketingEvents::sendBrevoEvent(QString accessToken, QString eventName) {
    const auto self = shared_from_this();
    // Without this, two calls at once would both read the old counter and post the event twice.
    if (inFlight_.contains(eventName)) {
        co_return;
    }
    inFlight_.insert(eventName);
    std::exception_ptr cancelled;
    try {
        co_await send(std::move(accessToken), eventName);
    } catch (const std::exception &error) {
        logDebug(u"Error event: "_s + errorText(error), LogLevel::error);
    } catch (...) {
        // A called-off send is the end of the work, not an error to log and go on from.
        if (isCancellation(std::current_exception())) {
            cancelled = std::current_exception();
        } else {
            logDebug(u"Error event: unknown error"_s, LogLevel::error);
        }
    }
    // Runs before the rethrow, or a cancelled send would block its event name for the rest of the
    // object's life.
    inFlight_.remove(eventName);
    if (cancelled) {
        std::rethrow_exception(cancelled);
    }
}

QCoro::Task<> MarketingEvents::send(QString accessToken, QString eventName) {
    const int count = marketingEventCount(preferences_, eventName);
    if (count >= 2) {
        co_return;
    }
    const QString domain = options_.domainName ? options_.domainName() : QString();
    QUrl base(domain, QUrl::StrictMode);
    if (!options_.mayReceiveToken || !options_.mayReceiveToken(base)) {
        // The token goes only to the website's own https address.
        throw Failure(u"The website address \"%1\" may not receive the session token"_s.arg(domain));
    }
    QUrl url = base;
    // One trailing slash is cut before the path is added: /app/ gives /app/api/brevo/event, and an
    // empty path gives /api/brevo/event.
    url.setPath(base.path(QUrl::FullyDecoded).chopped(base.path().endsWith(u'/') ? 1 : 0) + u"/api/brevo/event"_s);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    const nlohmann::ordered_json body{{"event_name", eventName.toStdString()}};
    const HttpAnswer answer = co_await sendHttp(*network_, clock_, options_.timeout,
                                                HttpCall{"POST", request, QByteArray::fromStdString(body.dump())},
                                                u"The website"_s);
    // sendHttp returns redirects and error statuses as normal answers, so they are turned into
    // failures here, before the counter changes.
    if (answer.status < 200 || answer.status > 299) {
        throw Failure(u"The website answered %1 to %2"_s.arg(answer.status).arg(eventName));
    }
    const int next = count + 1;
    logDebug(u"event: %1, count: %2"_s.arg(eventName).arg(next));
    preferences_.setValue(eventName, next);
}

} // namespace kavrin
