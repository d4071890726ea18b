#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace kavrin {

class Preferences;

struct MarketingOptions {
    // The base address of the maker's website, read at each call (sign-in replaces it).
    std::function<QString()> domainName;
    // Whether the user's bearer token may go to this base address; nothing is sent otherwise.
    std::function<bool(const QUrl &base)> mayReceiveToken;
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

// The once-per-installation marketing events ("import_clicked", …): a counter per event in the
// preferences, the POST to the website's "/api/brevo/event".
class MarketingEvents : public std::enable_shared_from_this<MarketingEvents> {
public:
    static std::shared_ptr<MarketingEvents> create(MarketingOptions options, Preferences &preferences, Clock &clock);
    ~MarketingEvents();

    // Sends the event unless its counter says it went out already. Never fails: every error is
    // logged as "Error event: …" and stores nothing, so the next call tries again. A call while the
    // same event is on its way does nothing.
    QCoro::Task<> sendBrevoEvent(QString accessToken, QString eventName);

private:
    MarketingEvents(MarketingOptions options, Preferences &preferences, Clock &clock);
    QCoro::Task<> send(QString accessToken, QString eventName);

    MarketingOptions options_;
    Preferences &preferences_;
    Clock &clock_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QSet<QString> inFlight_;
};

// The counter stored under an event's name: missing counts 1; a value that is no integer fails.
int marketingEventCount(const Preferences &preferences, const QString &eventName);

// Whether `base` may receive a bearer token: https on an allowed host, or plain http only on a
// loopback origin the run names (a stand-in).
bool isTokenBase(const QUrl &base, const std::function<bool(const QString &httpsAddress)> &isAllowedHttps,
                 const QString &loopbackOrigin);

} // namespace kavrin
