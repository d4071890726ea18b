#pragma once

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/config/endpoints.h"
#include "engines/repositories/http_connections.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace kavrin {

// The failure of a call to a companion program; its text is one of the five below, or one of the
// texts of a companion that could not prove itself (anotherProgramText, staleCompanionText,
// unreadableSecretText).
class CompanionHttpError : public Failure {
public:
    using Failure::Failure;
    CompanionHttpError(const QString &message, std::optional<int> status) : Failure(message), status_(status) {}

    // The status of an answer outside 200..299; none for a failure without an answer.
    std::optional<int> status() const { return status_; }

private:
    std::optional<int> status_;
};

// 501: the companion has no such endpoint on this platform; asking again can't help.
inline constexpr int kNotImplementedStatus = 501;

inline constexpr auto kConnectionTimeoutText = "Connection timeout";
inline constexpr auto kReceiveTimeoutText = "Receive timeout";
inline constexpr auto kNetworkErrorText = "Network error occurred";
inline constexpr auto kUnexpectedErrorText = "Unexpected error occurred";
// "Bad response: <status>", "null" when no status came back.
QString badResponseText(std::optional<int> status);

// A companion's answer: a status in 200..299, the raw body and the body decoded (JSON when the
// answer says it is JSON, else the body as a JSON string).
struct HttpResponse {
    int status = 0;
    QByteArray body;
    nlohmann::json data;
};

struct HttpExchange {
    QByteArray verb = "GET";
    QUrl url;
    std::optional<QByteArray> jsonBody;
    // Who must answer: with a secret (or its file), only the user's companion that proves itself;
    // the URL is `url`'s.
    CompanionAddress companion;
};

// The texts of a call that reached no companion of this user's: another program holds the port
// (`owner` names its user where the system tells, `ownerIsThisUser` whether that is this user), the
// user's own companion on it was out of date and is being started anew, or the app has no secret
// to know its companions by.
QString anotherProgramText(int port, const QString &owner = {}, bool ownerIsThisUser = false);
QString staleCompanionText(int port);
QString unreadableSecretText();

// Sends one request and maps every failure to a CompanionHttpError.
QCoro::Task<HttpResponse> exchangeWithCompanion(HttpConnections &connections, Clock &clock,
                                                HttpExchange exchange, HttpBounds bounds);

} // namespace kavrin
