/*
 * Sends GET and POST requests to the local server by joining the base URL and a path and passing
 * the request to exchangeWithCompanion. Both verbs share one network manager, the clock and the
 * bounds set at construction. The clock is not owned and must outlive the repository.
 */
#include "core/repositories/local_server_repository.h"

#include <QUrlQuery>

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<HttpResponse> LocalServerApi::getSelectedTracks() { return get(u"/get_selected_tracks"_s); }

LocalServerRepository::LocalServerRepository(QString baseUrl, Clock &clock, HttpBounds bounds)
    : baseUrl_(std::move(baseUrl)), clock_(clock), bounds_(bounds) {
    useDirectConnections(network_);
}

QCoro::Task<HttpResponse> LocalServerRepository::get(const QString &path) {
    co_return co_await exchangeWithCompanion(network_, clock_, {"GET", QUrl(baseUrl_ + path), std::nullopt},
                                             bounds_);
}

QCoro::Task<HttpResponse> LocalServerRepository::post(const QString &path, std::optional<nlohmann::json> data,
                                                      QueryParameters queryParameters) {
    QUrl url(baseUrl_ + path);
    if (!queryParameters.isEmpty()) {
        QUrlQuery query(url);
        for (const auto &[name, value] : queryParameters) {
            // Encoding first stops a "&" or "=" inside a value from splitting the query: "a&b"
            // goes out as "a%26b".
            query.addQueryItem(QString(QUrl::toPercentEncoding(name)), QString(QUrl::toPercentEncoding(value)));
        }
        url.setQuery(query);
    }
    std::optional<QByteArray> body;
    if (data) {
        // Without data the body stays nullopt, which is not the same as a JSON null, sent as the
        // text "null". dump() throws when a string is not valid UTF-8.
        body = QByteArray::fromStdString(data->dump());
    }
    co_return co_await exchangeWithCompanion(network_, clock_, {"POST", url, std::move(body)}, bounds_);
}

} // namespace kavrin
