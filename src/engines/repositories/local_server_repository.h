#pragma once

#include "base/async/clock.h"
#include "base/config/endpoints.h"
#include "engines/repositories/companion_http.h"
#include "models/local_server/instrument_answer.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavrin {

// What code that needs the local server asks for, so that tests can hand it a stand-in.
// Every failure is a CompanionHttpError; an answer outside 200..299 never comes back as a response.
class LocalServerApi {
public:
    using QueryParameters = QList<std::pair<QString, QString>>;

    virtual ~LocalServerApi() = default;

    // GET of the base address followed by `path`, its query already in it.
    virtual QCoro::Task<HttpResponse> get(const QString &path) = 0;
    // POST of the base address followed by `path`; `data` goes as a JSON body and the query
    // parameters are added to the address.
    virtual QCoro::Task<HttpResponse> post(const QString &path, std::optional<nlohmann::json> data = std::nullopt,
                                           QueryParameters queryParameters = {}) = 0;
    // The same with a body whose keys go out in the order they were put in (where the receiver
    // reads them in order). A stand-in that doesn't care about the order needn't override it.
    virtual QCoro::Task<HttpResponse> postOrdered(const QString &path, nlohmann::ordered_json data,
                                                  QueryParameters queryParameters = {});

    QCoro::Task<HttpResponse> getSelectedTracks();
    // The server's classification and audio facts of the file at `filePath`.
    QCoro::Task<InstrumentAnswer> instrument(const QString &filePath, const QString &repetition);
};

// The app's one client of the local server at `address` (the app's endpoints name it, with the
// user's secret). By default no time-out bounds a call.
class LocalServerRepository final : public LocalServerApi {
public:
    LocalServerRepository(CompanionAddress address, Clock &clock, HttpBounds bounds = {});

    QCoro::Task<HttpResponse> get(const QString &path) override;
    QCoro::Task<HttpResponse> post(const QString &path, std::optional<nlohmann::json> data = std::nullopt,
                                   QueryParameters queryParameters = {}) override;
    QCoro::Task<HttpResponse> postOrdered(const QString &path, nlohmann::ordered_json data,
                                          QueryParameters queryParameters = {}) override;

    const QString &baseUrl() const { return companion_.baseUrl; }

private:
    CompanionAddress companion_;
    Clock &clock_;
    HttpBounds bounds_;
    HttpConnections connections_;
};

// Clients kept from one request to the next: a client's end waits for its network thread, and a
// client made per file or per pass would hold the window that moment each time.
class LocalServerClients {
public:
    using Maker = std::function<std::unique_ptr<LocalServerApi>(HttpBounds)>;

    explicit LocalServerClients(HttpBounds bounds) : bounds_(bounds) {}

    // An idle client, else one made by `make` with the bounds; none without a maker.
    std::shared_ptr<LocalServerApi> take(const Maker &make);
    // A new client made by `make` with the bounds, idle ones or not.
    std::shared_ptr<LocalServerApi> makeNew(const Maker &make) const;
    void giveBack(std::shared_ptr<LocalServerApi> client);
    void clear() { idle_.clear(); }
    std::size_t idle() const { return idle_.size(); }

private:
    HttpBounds bounds_;
    std::vector<std::shared_ptr<LocalServerApi>> idle_;
};

} // namespace kavrin
