#include "engines/repositories/http_connections.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

#include <vector>

namespace kavrin {

struct HttpConnections::Shared {
    // Cancelled when the connections go: the requests under way end.
    CancellationSource gone;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
};

namespace {

// As many kept connections as a client has requests under way at most, as a rule.
constexpr std::size_t kIdleKept = 6;

constexpr const char *kConnectionsGone = "The client's connections went.";
constexpr const char *kCallOwnerGone = "The call's owner went.";

QByteArray requestBytes(const HttpRequest &request) {
    QUrl target = request.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    QUrl::FormattingOptions format(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    if (target.path().isEmpty()) {
        target.setPath(QStringLiteral("/"));
    } else {
        format |= QUrl::NormalizePathSegments;
    }
    QByteArray bytes;
    bytes.reserve(256 + (request.body ? request.body->size() : 0));
    bytes += request.verb + ' ' + target.toEncoded(format) + " HTTP/1.1\r\nHost: " +
             target.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto &[name, value] : request.headers) {
        bytes += name + ": " + value + "\r\n";
    }
    if (request.body) {
        bytes += "Content-Length: " + QByteArray::number(request.body->size()) + "\r\n";
    }
    bytes += "\r\n";
    if (request.body) {
        bytes += *request.body;
    }
    return bytes;
}

// How far a request has come, across its attempts; the limits read it.
struct Watch {
    enum class Phase { connecting, receiving };
    Phase phase = Phase::connecting;
    bool connectExpired = false;
    bool receiveExpired = false;
    // Set when the current attempt has ended one way or another.
    OneShot<void> settled;
    std::unique_ptr<TimeLimit> receiveLimit;
};

std::optional<HttpTransfer::Outcome> timeoutOf(const Watch &watch) {
    if (watch.connectExpired) {
        return HttpTransfer::Outcome::connectTimedOut;
    }
    if (watch.receiveExpired) {
        return HttpTransfer::Outcome::receiveTimedOut;
    }
    return std::nullopt;
}

// Signal connections of one attempt; the socket may carry the next request after it.
class Connections {
public:
    Connections() = default;
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;
    ~Connections() {
        for (const auto &connection : connections_) {
            QObject::disconnect(connection);
        }
    }
    void add(QMetaObject::Connection connection) { connections_.push_back(std::move(connection)); }

private:
    std::vector<QMetaObject::Connection> connections_;
};

std::unique_ptr<QTcpSocket> takeIdle(std::vector<std::unique_ptr<QTcpSocket>> &idle) {
    while (!idle.empty()) {
        std::unique_ptr<QTcpSocket> socket = std::move(idle.back());
        idle.pop_back();
        // A connection the peer closed, or that brought bytes nobody asked for, carries nothing more.
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
            return socket;
        }
    }
    return nullptr;
}

} // namespace

HttpConnections::HttpConnections() : shared_(std::make_shared<Shared>()) {}

HttpConnections::~HttpConnections() {
    shared_->idle.clear();
    shared_->gone.cancel();
}

QCoro::Task<HttpTransfer> HttpConnections::send(Clock &clock, HttpRequest request, HttpBounds bounds) {
    const std::shared_ptr<Shared> shared = shared_;
    const CancellationToken owner = bounds.owner;
    const CancellationToken gone = shared->gone.token();
    owner.throwIfCancellationRequested(kCallOwnerGone);
    gone.throwIfCancellationRequested(kConnectionsGone);
    const QByteArray bytes = requestBytes(request);
    const QString host = request.url.host();
    const auto port = static_cast<quint16>(request.url.port(80));

    auto watch = std::make_shared<Watch>();
    std::optional<TimeLimit> connectLimit;
    if (bounds.connect) {
        connectLimit.emplace(clock, *bounds.connect, [watch] {
            if (watch->phase == Watch::Phase::connecting) {
                watch->connectExpired = true;
                watch->settled.setValue();
            }
        }, owner);
    }

    std::unique_ptr<QTcpSocket> socket = takeIdle(shared->idle);
    for (bool reused = socket != nullptr;; reused = false) {
        if (!socket) {
            socket = std::make_unique<QTcpSocket>();
            socket->setProxy(QNetworkProxy::NoProxy);
        }
        // A limit that passed while the last attempt ended holds for the next.
        if (const auto timedOut = timeoutOf(*watch)) {
            co_return HttpTransfer{.outcome = *timedOut};
        }
        // The previous attempt's end.
        if (watch->settled.isSet()) {
            watch->settled = OneShot<void>();
        }
        HttpAnswerReader reader;
        qint64 unsent = bytes.size();
        QTcpSocket *const on = socket.get();
        const auto settle = [watch] { watch->settled.setValue(); };
        // Bytes after the answer's end are left where they are: they keep the socket from being kept.
        const auto readIn = [on, &reader, settle] {
            if (reader.state() == HttpAnswerReader::State::reading &&
                reader.take(on->readAll()) != HttpAnswerReader::State::reading) {
                settle();
            }
        };
        Connections connections;
        connections.add(QObject::connect(on, &QTcpSocket::readyRead, on, readIn));
        connections.add(QObject::connect(on, &QTcpSocket::bytesWritten, on,
                                         [&unsent, watch, &clock, bounds](qint64 written) {
            unsent -= written;
            if (unsent > 0 || watch->phase != Watch::Phase::connecting || bounds.owner.isCancellationRequested()) {
                return;
            }
            watch->phase = Watch::Phase::receiving;
            if (bounds.receive) {
                // The limit is the watch's own: it must not keep the watch alive.
                watch->receiveLimit = std::make_unique<TimeLimit>(clock, *bounds.receive, [weak = std::weak_ptr(watch)] {
                    const auto watched = weak.lock();
                    if (watched && watched->phase == Watch::Phase::receiving) {
                        watched->receiveExpired = true;
                        watched->settled.setValue();
                    }
                }, bounds.owner);
            }
        }));
        const auto ended = [&reader, readIn, settle] {
            readIn();
            reader.closed();
            settle();
        };
        connections.add(QObject::connect(on, &QTcpSocket::disconnected, on, ended));
        connections.add(QObject::connect(on, &QTcpSocket::errorOccurred, on, ended));
        const CancellationRegistration ownerGone = watch->settled.failOnCancellation(owner, kCallOwnerGone);
        const CancellationRegistration connectionsGone = watch->settled.failOnCancellation(gone, kConnectionsGone);

        if (on->state() == QAbstractSocket::ConnectedState) {
            on->write(bytes);
        } else {
            connections.add(QObject::connect(on, &QTcpSocket::connected, on, [on, &bytes] {
                on->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                on->write(bytes);
            }));
            on->connectToHost(host, port);
        }
        // Fails with CancelledError when the owner or the connections went; the socket goes with it.
        co_await watch->settled.wait();

        // An answer that came whole stands, whatever limit passed before this resumed.
        if (reader.state() == HttpAnswerReader::State::complete && reader.status()) {
            HttpTransfer transfer;
            transfer.outcome = HttpTransfer::Outcome::answered;
            transfer.status = *reader.status();
            transfer.headers = reader.headers();
            transfer.body = reader.takeBody();
            if (reader.keepsConnection() && on->state() == QAbstractSocket::ConnectedState &&
                on->bytesAvailable() == 0 && !gone.isCancellationRequested() && shared->idle.size() < kIdleKept) {
                shared->idle.push_back(std::move(socket));
            }
            co_return transfer;
        }
        if (const auto timedOut = timeoutOf(*watch)) {
            co_return HttpTransfer{.outcome = *timedOut};
        }
        socket.reset();
        // A kept connection the peer had closed ends before any of the answer came: the request
        // goes again on a new one.
        if (!reused || reader.started()) {
            co_return HttpTransfer{};
        }
    }
}

} // namespace kavrin
