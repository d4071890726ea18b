/*
 * Sends analytics events, one POST per call. Identify, capture and screen only shape the
 * properties and then go through send, which redacts them, adds the library fields and the current
 * id, and posts the result. The id state is a pair: the id that events carry and the anonymous id
 * behind it, equal until a user is identified and equal again after a reset. Large events are
 * serialised on a worker thread, small ones in place.
 */
#include "engines/services/posthog_client.h"

#include "base/async/errors.h"
#include "base/config/app_info.h"
#include "base/config/zelta_config.h"
#include "base/utils/log.h"
#include "engines/services/http_call.h"
#include "engines/services/secret_redaction.h"

#include <QCoroFuture>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace kavrin {

using nlohmann::ordered_json;

namespace {

QString freshAnonymousId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// An event that lists a session's tracks holds thousands of values: looking each over for secrets
// and writing them out takes longer than a frame, so such an event is made ready on a worker.
constexpr std::size_t kWrittenAwayValues = 256;

// Whether the properties hold more than `limit` values, counted until the limit is passed.
bool holdsMoreThan(const ordered_json &properties, std::size_t limit) {
    // The containers count as well: a flat object with 255 entries makes 256 and stays in place,
    // one with 256 entries makes 257 and goes to the worker.
    std::size_t seen = 0;
    // The lambda receives itself as an argument so that it can recurse, and true travels straight
    // up to end the walk early.
    const auto count = [&](const auto &self, const ordered_json &value) -> bool {
        if (++seen > limit) {
            return true;
        }
        if (value.is_structured()) {
            for (const auto &item : value) {
                if (self(self, item)) {
                    return true;
                }
            }
        }
        return false;
    };
    return count(count, properties);
}

} // namespace

PostHogOptions PostHogOptions::fromConfig(const ZeltaConfig &config) {
    PostHogOptions options;
    options.apiKey = config.postHogApiKey();
    options.host = config.postHogHost();
    return options;
}

// anonymousId_ copies distinctId_, which works because distinctId_ is declared first in the class
// and so is initialised first.
PostHogClient::PostHogClient(PostHogOptions options, Clock &clock)
    : options_(std::move(options)), clock_(clock), network_(std::make_unique<QNetworkAccessManager>()),
      distinctId_(freshAnonymousId()), anonymousId_(distinctId_) {
    // send appends "/capture/", so a host ending in one or more slashes still gives a single one.
    while (options_.host.endsWith(QLatin1Char('/'))) {
        options_.host.chop(1);
    }
}

PostHogClient::~PostHogClient() = default;

QCoro::Task<> PostHogClient::identify(QString userId, ordered_json userProperties) {
    // Set before the send, so later events carry the user's id even when this call fails to
    // deliver.
    distinctId_ = userId;
    ordered_json properties = ordered_json::object();
    properties["$set"] = std::move(userProperties);
    // Names the id that earlier events carried, so the service can join them to the user.
    properties["$anon_distinct_id"] = anonymousId_.toStdString();
    co_await send(QStringLiteral("$identify"), std::move(properties));
}

QCoro::Task<> PostHogClient::capture(QString event, ordered_json properties) {
    co_await send(std::move(event), std::move(properties));
}

QCoro::Task<> PostHogClient::screen(QString screenName, ordered_json properties) {
    // Setting a key on an array or a plain value would throw, so anything but an object is
    // replaced by an empty one.
    if (!properties.is_object()) {
        properties = ordered_json::object();
    }
    properties["$screen_name"] = screenName.toStdString();
    co_await send(QStringLiteral("$screen"), std::move(properties));
}

void PostHogClient::reset() {
    // Both ids change together; otherwise the next identify would tie a new user to the previous
    // one's anonymous events.
    anonymousId_ = freshAnonymousId();
    distinctId_ = anonymousId_;
}

QCoro::Task<> PostHogClient::send(QString event, ordered_json properties) {
    if (!properties.is_object()) {
        properties = ordered_json::object();
    }
    // Must be counted before the next statement moves the properties away.
    const bool large = holdsMoreThan(properties, kWrittenAwayValues);
    // The closure owns copies of all it needs and touches no member, so it can run on another
    // thread. The id and the time are those of the call: a reset while the worker runs doesn't
    // alter this event.
    auto write = [properties = std::move(properties), apiKey = options_.apiKey.toStdString(), name = event.toStdString(),
                  distinctId = distinctId_.toStdString(), version = appVersion().toStdString(),
                  timestamp = clock_.now().toUTC().toString(Qt::ISODateWithMs).toStdString()]() {
        ordered_json redacted = redactSecrets(properties);
        // Written after the redaction, and replaces any property of the same name from the caller.
        redacted["$lib"] = "kavrin";
        redacted["$lib_version"] = version;
        const ordered_json body = {
            {"api_key", apiKey},
            {"event", name},
            {"distinct_id", distinctId},
            {"properties", std::move(redacted)},
            {"timestamp", timestamp},
        };
        // Invalid UTF-8 is replaced instead of making dump throw. This runs outside the try below,
        // so an exception here would reach the caller.
        return QByteArray::fromStdString(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    };
    const QByteArray payload = large ? co_await QtConcurrent::run(std::move(write)) : write();
    QNetworkRequest request(QUrl(options_.host + QStringLiteral("/capture/")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    QString failure;
    try {
        const HttpAnswer answer = co_await sendHttp(
            *network_, clock_, options_.timeout,
            HttpCall{"POST", request, payload},
            QStringLiteral("The analytics service"));
        // Anything outside 200 to 299 is a failure: 204 passes, 302 doesn't.
        if (answer.status < 200 || answer.status >= 300) {
            failure = QStringLiteral("the service answered with status %1").arg(answer.status);
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(QStringLiteral("Analytics: could not send %1: %2").arg(event, failure));
    } else if (options_.debug) {
        logDebug(QStringLiteral("Analytics: sent %1").arg(event));
    }
}

} // namespace kavrin
