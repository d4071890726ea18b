/*
 * Sends the manager app its notices as plain GET requests, all through the private get, which adds
 * the base address, connections and bounds. The basic calls let a failure reach the caller; the
 * variants for the screens and sign-out wrap them and absorb CompanionHttpError.
 */
#include "engines/repositories/manager_client.h"

#include "base/utils/log.h"

#include <QUrlQuery>

namespace kavrin {

using namespace Qt::StringLiterals;

ManagerClient::ManagerClient(CompanionAddress address, Clock &clock, HttpBounds bounds)
    : companion_(std::move(address)), clock_(clock), bounds_(bounds) {}

QCoro::Task<HttpResponse> ManagerClient::get(const QString &pathAndQuery) {
    co_return co_await exchangeWithCompanion(connections_, clock_, {"GET", QUrl(companion_.baseUrl + pathAndQuery), std::nullopt, companion_},
                                             bounds_);
}

QCoro::Task<QString> ManagerClient::sendModule(const QString &module) {
    QUrlQuery query;
    // The value is encoded before it goes in, so a module text holding "&" or "+" remains a single
    // parameter.
    query.addQueryItem(u"module"_s, QString(QUrl::toPercentEncoding(module)));
    const HttpResponse response = co_await get(u"/module?"_s + query.toString(QUrl::FullyEncoded));
    co_return QString::fromUtf8(response.body);
}

QCoro::Task<> ManagerClient::logout() { co_await get(u"/logout"_s); }

QCoro::Task<> ManagerClient::update() { co_await get(u"/update"_s); }

QCoro::Task<> ManagerClient::sendModuleIgnoringAnswer(const QString &module) {
    try {
        co_await sendModule(module);
    } catch (const CompanionHttpError &) {
    }
}

QCoro::Task<> ManagerClient::sendModuleAndLogAnswer(const QString &module) {
    try {
        // A failed send skips this log call for the handler below, so one line is logged per
        // notice: the answer or the error's message.
        logDebug(co_await sendModule(module));
    } catch (const CompanionHttpError &error) {
        logDebug(error.message());
    }
}

QCoro::Task<> ManagerClient::logoutIgnoringAnswer() {
    try {
        co_await logout();
    } catch (const CompanionHttpError &) {
    }
}

} // namespace kavrin
