#include "engines/repositories/companion_http.h"

#include "base/async/detached.h"
#include "base/async/on_worker.h"
#include "base/config/companion_proof.h"
#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "platform/port_listener.h"

#include <QTcpSocket>

#include <QCoroAbstractSocket>

#include <memory>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

// An answer this long (waveform peaks, say) is parsed off the UI thread: even a thousand peaks
// take longer to parse than the hop to a worker and back. Short answers (a classification) are
// parsed in place.
constexpr qsizetype kParseAwayBytes = 4 * 1024;

QCoro::Task<nlohmann::json> decodeBody(QByteArray type, QByteArray body) {
    if (!type.toLower().contains("json")) {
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

QByteArray headerName(std::string_view name) { return QByteArray(name.data(), static_cast<qsizetype>(name.size())); }

// How long the app waits for a connection that only tells whether something holds a port; on
// loopback it is taken or refused at once.
constexpr std::chrono::seconds kPortLookLimit{5};

CompanionHttpError anotherProgram(int port) {
    const auto listener = loopbackPortListener(port);
    const QString text = listener ? anotherProgramText(port, listener->userName, listener->isThisUser)
                                  : anotherProgramText(port);
    logDebug(text, LogLevel::error);
    return CompanionHttpError(text);
}

// No companion of this user has said it holds the port: the request goes nowhere. Whatever listens
// there learns only that someone knocked.
QCoro::Task<CompanionHttpError> untokenedPortFailure(const QUrl &url, const CancellationToken &owner) {
    QTcpSocket socket;
    const bool taken = co_await qCoro(socket).connectToHost(url.host(), static_cast<quint16>(url.port()),
                                                            QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol,
                                                            kPortLookLimit);
    socket.abort();
    owner.throwIfCancellationRequested(kOwnerGone);
    co_return taken ? anotherProgram(url.port()) : CompanionHttpError(kNetworkErrorText);
}

// Ends the user's own companion that can no longer prove itself, and starts it anew once it has gone.
QCoro::Task<> restartStaleCompanion(Clock &clock, long pid, std::function<void()> restart) {
    constexpr int kLooks = 50;
    if (!endOwnProcess(pid)) {
        co_return;
    }
    for (int look = 0; look < kLooks && processRuns(pid); ++look) {
        co_await clock.delay(std::chrono::milliseconds(100));
    }
    if (restart) {
        restart();
    }
}

// An answer without the proof of the user's secret is used for nothing: it is either another
// program's, or the user's own companion's that is out of date. Only a failure may come of it.
CompanionHttpError unprovenAnswer(Clock &clock, const QUrl &url, const CompanionToken &token, int status,
                                  const std::function<void()> &restart) {
    const int port = url.port();
    if (!isOwnListener(token.pid, port)) {
        return anotherProgram(port);
    }
    // The companion that wrote the token holds the port. An error it could not sign (its refusal of
    // a connection beyond its limit, say) is a failure like any other; an answer that should have
    // carried a proof and doesn't shows a companion that no longer knows the user's secret.
    if (status != 401 && (status < 200 || status > 299)) {
        return CompanionHttpError(badResponseText(status), status);
    }
    const QString text = staleCompanionText(port);
    logDebug(text, LogLevel::error);
    startDetached(restartStaleCompanion(clock, token.pid, restart));
    return CompanionHttpError(text, status);
}

QCoro::Task<HttpResponse> exchange(HttpConnections &connections, Clock &clock, HttpExchange call,
                                   HttpBounds bounds) {
    const CancellationToken owner = bounds.owner;
    owner.throwIfCancellationRequested(kOwnerGone);
    HttpRequest request{.verb = call.verb, .url = call.url};
    if (call.jsonBody) {
        request.headers.emplaceBack("Content-Type", "application/json");
    }
    // The user's companion proves itself; a stand-in asks nothing and is taken as it answers.
    const bool proven = !call.companion.secret.isEmpty() || !call.companion.secretFile.isEmpty();
    const std::string secret = call.companion.secret.toStdString();
    std::optional<CompanionToken> token;
    std::string nonce;
    if (proven) {
        if (secret.empty()) {
            throw CompanionHttpError(unreadableSecretText());
        }
        token = readCompanionToken(companionTokenFile(call.companion.secretFile.toStdString(), call.url.port()));
        if (!token) {
            throw co_await untokenedPortFailure(call.url, owner);
        }
        nonce = newCompanionNonce();
        request.headers.emplaceBack(headerName(kCompanionTokenHeader), QByteArray::fromStdString(token->token));
        request.headers.emplaceBack(headerName(kCompanionNonceHeader), QByteArray::fromStdString(nonce));
        request.headers.emplaceBack(headerName(kCompanionSecretIdHeader),
                                    QByteArray::fromStdString(companionSecretId(secret)));
    }
    // A request with a verb that carries a body always sends one, empty or not, so that its length
    // is stated.
    if (call.jsonBody || call.verb != "GET") {
        request.body = call.jsonBody.value_or(QByteArray());
    }
    HttpTransfer answer = co_await connections.send(clock, std::move(request), bounds);
    owner.throwIfCancellationRequested(kOwnerGone);

    switch (answer.outcome) {
    case HttpTransfer::Outcome::connectTimedOut:
        throw CompanionHttpError(kConnectionTimeoutText);
    case HttpTransfer::Outcome::receiveTimedOut:
        throw CompanionHttpError(kReceiveTimeoutText);
    case HttpTransfer::Outcome::failed:
        // Refused, reset, or cut short: an answer not all there is no answer.
        throw CompanionHttpError(kNetworkErrorText);
    case HttpTransfer::Outcome::answered:
        break;
    }
    const int status = answer.status;
    if (proven) {
        const std::string expected = companionAnswerProof(
            secret, nonce, status, std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size())));
        if (!sameCompanionText(answer.header(headerName(kCompanionProofHeader)).toStdString(), expected)) {
            throw unprovenAnswer(clock, call.url, *token, status, call.companion.restart);
        }
    }
    if (status < 200 || status > 299) {
        throw CompanionHttpError(badResponseText(status), status);
    }
    HttpResponse response;
    response.status = status;
    response.body = std::move(answer.body);
    response.data = co_await decodeBody(answer.header("Content-Type"), response.body);
    co_return response;
}

} // namespace

QString anotherProgramText(int port, const QString &owner, bool ownerIsThisUser) {
    QString who;
    if (ownerIsThisUser) {
        who = u" It runs in your own account%1; if it is an earlier Kavrin companion, quit it in Activity Monitor."_s.arg(
            owner.isEmpty() ? QString() : u" (\"%1\")"_s.arg(owner));
    } else if (!owner.isEmpty()) {
        who = u" It runs as the user \"%1\" of this computer."_s.arg(owner);
    }
    return u"Another program holds port %1, where Kavrin's companion should answer, and it can't prove it is "
           u"Kavrin's, so Kavrin sent it nothing.%2 Quit that program (or ask its user to), or restart the "
           u"computer; then open Kavrin again, and its companion takes the port."_s.arg(port).arg(who);
}

QString staleCompanionText(int port) {
    return u"Kavrin's companion on port %1 was out of date and is being started anew. Try again in a moment."_s.arg(port);
}

QString unreadableSecretText() {
    return u"Kavrin could not read the secret it knows its companions by, so it sends them nothing; the log "
           u"says why. Open Kavrin again to make it anew."_s;
}

QString badResponseText(std::optional<int> status) {
    return u"Bad response: "_s + (status ? QString::number(*status) : u"null"_s);
}

QCoro::Task<HttpResponse> exchangeWithCompanion(HttpConnections &connections, Clock &clock,
                                                HttpExchange call, HttpBounds bounds) {
    try {
        co_return co_await exchange(connections, clock, std::move(call), bounds);
    } catch (const CompanionHttpError &) {
        throw;
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        throw CompanionHttpError(kUnexpectedErrorText);
    }
}

} // namespace kavrin
