#include "ui/platform/deep_link_source.h"

#include "base/async/signal_wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <memory>
#include <optional>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// A link is a short text; a peer that sends more without a line break is dropped.
constexpr qsizetype kMaxLinkBytes = 64 * 1024;
constexpr std::chrono::milliseconds kConnectLimit{2000};
// Launches send their links and go at once. Past this many peers at a time the oldest is let go, so
// that peers which hold a connection and send nothing never keep a new launch out; a peer that
// sends nothing for a while loses its place anyway.
constexpr std::size_t kMaxConnections = 8;
constexpr std::chrono::milliseconds kIdleLimit{10'000};

// Connects to the named server. A local connection is made or refused at once; only a server
// whose backlog is full keeps it pending a while.
QCoro::Task<bool> connectLocal(QLocalSocket &socket, const QString &name, Clock &clock) {
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (socket.state() == QLocalSocket::ConnectingState) {
        co_await waitForSignal(&socket, &QLocalSocket::stateChanged, clock, kConnectLimit);
    }
    co_return socket.state() == QLocalSocket::ConnectedState;
}

} // namespace

DeepLinkSource::DeepLinkSource(Clock &clock, QObject *parent) : QObject(parent), clock_(clock) {
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

DeepLinkSource::~DeepLinkSource() = default;

QString DeepLinkSource::scheme() { return u"zelta"_s; }

QString DeepLinkSource::defaultServerName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    // One running app per user and home folder.
    const QByteArray home = QDir::homePath().toUtf8();
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(12));
    return folder + u"/kavrin-links-"_s + tag;
}

QStringList DeepLinkSource::linksAmong(const QStringList &arguments) {
    QStringList links;
    const QString prefix = scheme() + u":"_s;
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix, Qt::CaseInsensitive)) {
            links << argument;
        }
    }
    return links;
}

QCoro::Task<DeepLinkSource::Listening> DeepLinkSource::listen(QString name) {
    // Ask first: listening with access options replaces the socket file even when another
    // instance serves it.
    QLocalSocket probe;
    if (co_await connectLocal(probe, name, clock_)) {
        co_return Listening::taken;
    }
    // Nobody answers: whatever is left there is a crashed run's socket.
    QLocalServer::removeServer(name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        co_return Listening::unavailable;
    }
    server_ = server.release();
    server_->setParent(this);
    connect(server_, &QLocalServer::newConnection, this, &DeepLinkSource::acceptConnections);
    co_return Listening::started;
}

QByteArray DeepLinkSource::activationLine() { return QByteArrayLiteral("activate"); }

void DeepLinkSource::deliver(const QString &link) { emit linkReceived(link); }

void DeepLinkSource::acceptConnections() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        if (connections_.size() >= kMaxConnections) {
            QLocalSocket *oldest = connections_.front();
            connections_.pop_front();
            oldest->abort();
            oldest->deleteLater();
        }
        connections_.push_back(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { std::erase(connections_, socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Restarted by every read; it goes with the socket, and a replaced one is called off.
        auto idle = std::make_shared<std::optional<TimeLimit>>();
        const auto startIdleLimit = [this, idle, watched = QPointer<QLocalSocket>(socket)] {
            idle->emplace(clock_, kIdleLimit, [watched] {
                if (watched) {
                    watched->abort();
                    watched->deleteLater();
                }
            });
        };
        startIdleLimit();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, startIdleLimit] {
            startIdleLimit();
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                if (line == activationLine()) {
                    emit activationRequested();
                } else if (!line.isEmpty()) {
                    emit linkReceived(QString::fromUtf8(line));
                }
            }
            if (socket->bytesAvailable() > kMaxLinkBytes) {
                socket->abort();
            }
        });
    }
}

bool DeepLinkSource::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (url.scheme().compare(scheme(), Qt::CaseInsensitive) == 0) {
            emit linkReceived(url.toString(QUrl::FullyEncoded));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<LaunchRole> listenOrHandOver(DeepLinkSource &source, QString name, QStringList links, Clock &clock,
                                         int attempts, std::chrono::milliseconds retryPause) {
    for (int attempt = 1;; ++attempt) {
        switch (co_await source.listen(name)) {
        case DeepLinkSource::Listening::started:
            co_return LaunchRole::first;
        case DeepLinkSource::Listening::unavailable:
            co_return LaunchRole::firstWithoutLinks;
        case DeepLinkSource::Listening::taken:
            break;
        }
        if (co_await sendToRunningInstance(name, links, clock)) {
            co_return LaunchRole::handedOver;
        }
        if (attempt >= attempts) {
            co_return LaunchRole::unreachable;
        }
        co_await clock.delay(retryPause);
    }
}

QCoro::Task<bool> sendToRunningInstance(QString name, QStringList links, Clock &clock) {
    auto socket = std::make_unique<QLocalSocket>();
    if (!co_await connectLocal(*socket, name, clock)) {
        co_return false;
    }
    if (links.isEmpty()) {
        socket->write(DeepLinkSource::activationLine() + '\n');
    }
    for (QString link : links) {
        // One link per line: a line break inside a link can't smuggle in a second one.
        link.replace(u'\n', u"%0A"_s).replace(u'\r', u"%0D"_s);
        socket->write(link.toUtf8() + '\n');
    }
    while (socket->bytesToWrite() > 0) {
        if (!co_await waitForSignal(socket.get(), &QLocalSocket::bytesWritten, clock, kConnectLimit)) {
            co_return false;
        }
    }
    socket->disconnectFromServer();
    co_return true;
}

} // namespace kavrin
