#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace kavrin {

class ZeltaConfig;

struct PostHogOptions {
    QString host;   // scheme and host of the analytics service
    QString apiKey; // the project key
    // Logs one line per event sent (its name only, never its properties).
    bool debug = false;
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};

    // POSTHOG_API_KEY, then POSTHOG_HOST.
    static PostHogOptions fromConfig(const ZeltaConfig &config);
};

// The analytics client. Every call is sent at once to the service's capture endpoint and
// completes when it has been delivered or has failed; a failure is logged and never reaches the
// caller. Secrets are taken out of every property before it leaves the machine.
class PostHogClient {
public:
    PostHogClient(PostHogOptions options, Clock &clock);
    ~PostHogClient();
    PostHogClient(const PostHogClient &) = delete;
    PostHogClient &operator=(const PostHogClient &) = delete;

    // From now on events carry `userId`; the user's properties are set on the service.
    QCoro::Task<> identify(QString userId, nlohmann::ordered_json userProperties = nlohmann::ordered_json::object());
    QCoro::Task<> capture(QString event, nlohmann::ordered_json properties = nlohmann::ordered_json::object());
    QCoro::Task<> screen(QString screenName, nlohmann::ordered_json properties = nlohmann::ordered_json::object());
    // Forgets the identified user (sign-out): later events carry a fresh anonymous id.
    void reset();

    const QString &distinctId() const { return distinctId_; }

private:
    QCoro::Task<> send(QString event, nlohmann::ordered_json properties);

    PostHogOptions options_;
    Clock &clock_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QString distinctId_;
    QString anonymousId_;
};

} // namespace kavrin
