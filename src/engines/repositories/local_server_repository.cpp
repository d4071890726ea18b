#include "engines/repositories/local_server_repository.h"

#include "engines/repositories/local_server_paths.h"

#include <QUrlQuery>

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<HttpResponse> LocalServerApi::getSelectedTracks() { return get(u"/get_selected_tracks"_s); }

QCoro::Task<InstrumentAnswer> LocalServerApi::instrument(const QString &filePath, const QString &repetition) {
    // A failed get throws out of this coroutine before any JSON is read, so the caller sees that
    // error and not an empty answer.
    co_return InstrumentAnswer::fromJson((co_await get(instrumentRequestPath(filePath, repetition))).data);
}

QCoro::Task<HttpResponse> LocalServerApi::postOrdered(const QString &path, nlohmann::ordered_json data,
                                                      QueryParameters queryParameters) {
    // Converting to plain json sorts the object's keys by name, so this fallback loses the
    // insertion order; the repository's override keeps it.
    co_return co_await post(path, nlohmann::json(data), std::move(queryParameters));
}

namespace {

QUrl withQuery(QUrl url, const LocalServerApi::QueryParameters &queryParameters) {
    if (!queryParameters.isEmpty()) {
        // Starts from the query already in the URL, because setQuery below replaces the whole of
        // it.
        QUrlQuery query(url);
        for (const auto &[name, value] : queryParameters) {
            // QUrlQuery takes its items already percent-encoded and would leave a plus sign as it
            // is. Encoded first, "a+b&c" goes out as "a%2Bb%26c" and stays one value.
            query.addQueryItem(QString(QUrl::toPercentEncoding(name)), QString(QUrl::toPercentEncoding(value)));
        }
        url.setQuery(query);
    }
    return url;
}

} // namespace

LocalServerRepository::LocalServerRepository(CompanionAddress address, Clock &clock, HttpBounds bounds)
    : companion_(std::move(address)), clock_(clock), bounds_(bounds) {}

QCoro::Task<HttpResponse> LocalServerRepository::get(const QString &path) {
    co_return co_await exchangeWithCompanion(connections_, clock_, {"GET", QUrl(companion_.baseUrl + path), std::nullopt, companion_},
                                             bounds_);
}

QCoro::Task<HttpResponse> LocalServerRepository::post(const QString &path, std::optional<nlohmann::json> data,
                                                      QueryParameters queryParameters) {
    const QUrl url = withQuery(QUrl(companion_.baseUrl + path), queryParameters);
    std::optional<QByteArray> body;
    // No data means no body at all, whereas data holding a JSON null is sent as the text "null".
    if (data) {
        body = QByteArray::fromStdString(data->dump());
    }
    co_return co_await exchangeWithCompanion(connections_, clock_, {"POST", url, std::move(body), companion_}, bounds_);
}

QCoro::Task<HttpResponse> LocalServerRepository::postOrdered(const QString &path, nlohmann::ordered_json data,
                                                             QueryParameters queryParameters) {
    // Dumps the ordered JSON directly: going through post would convert it to the sorted kind
    // first.
    co_return co_await exchangeWithCompanion(connections_, clock_,
                                             {"POST", withQuery(QUrl(companion_.baseUrl + path), queryParameters),
                                              QByteArray::fromStdString(data.dump()), companion_},
                                             bounds_);
}

std::shared_ptr<LocalServerApi> LocalServerClients::take(const Maker &make) {
    if (!idle_.empty()) {
        std::shared_ptr<LocalServerApi> client = std::move(idle_.back());
        idle_.pop_back();
        return client;
    }
    return makeNew(make);
}

// Calling an empty std::function would throw, so a missing maker gives a null client, which
// callers have to check for.
std::shared_ptr<LocalServerApi> LocalServerClients::makeNew(const Maker &make) const {
    if (!make) {
        return nullptr;
    }
    return make(bounds_);
}

// Accepts null, so whatever take returned can be handed back unchecked. Give a client back once
// per take: listed twice, it would go to two callers at the same time.
void LocalServerClients::giveBack(std::shared_ptr<LocalServerApi> client) {
    if (client) {
        idle_.push_back(std::move(client));
    }
}

} // namespace kavrin
