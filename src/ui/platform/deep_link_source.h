#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

class QLocalServer;
class QLocalSocket;

namespace kavrin {

// The links of the app's URL scheme as they reach the running app. On macOS the system hands them
// to the application as open-URL events (the bundle registers the scheme); on Linux the desktop
// entry starts the app with the link as its argument, and a launch that finds the app already
// running passes its links to it over a local socket that only the same user can reach.
class DeepLinkSource : public QObject {
    Q_OBJECT
public:
    // The connect limit of listen() runs on `clock`.
    explicit DeepLinkSource(Clock &clock, QObject *parent = nullptr);
    ~DeepLinkSource() override;

    enum class Listening {
        // This run serves `name` now.
        started,
        // Another instance answers there.
        taken,
        // Nobody answers, yet the socket can't be made (an unwritable folder).
        unavailable,
    };

    // Becomes the running instance under `name`: listens for links of later launches (a stale
    // socket of a crashed run is taken over).
    QCoro::Task<Listening> listen(QString name);

    // Hands a link on as if it had just arrived (a link the app was started with).
    void deliver(const QString &link);

    // Links of the app's scheme among the arguments of a launch.
    static QStringList linksAmong(const QStringList &arguments);
    // The scheme the app registers.
    static QString scheme();
    // The socket name of the user's running instance.
    static QString defaultServerName();

    // What a later launch without links sends: bring the running app's window forward.
    static QByteArray activationLine();

signals:
    void linkReceived(const QString &link);
    void activationRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void acceptConnections();

    Clock &clock_;
    QLocalServer *server_ = nullptr;
    // Open connections, oldest first.
    std::deque<QLocalSocket *> connections_;
};

// Sends links to the running instance under `name` (none: asks it to come forward); true when one
// took them. Its connect and write limits run on `clock`.
QCoro::Task<bool> sendToRunningInstance(QString name, QStringList links, Clock &clock);

enum class LaunchRole {
    // This launch is the running app.
    first,
    // The running app took this launch's links; this launch ends.
    handedOver,
    // An app runs but did not take the links after a few tries; this launch must end too, never
    // run beside it.
    unreachable,
    // Nobody runs, and links of later launches can't reach this one.
    firstWithoutLinks,
};

// Becomes the running app or hands `links` over to it, trying `attempts` times `retryPause` apart
// on `clock` while an app answers but does not take them.
QCoro::Task<LaunchRole> listenOrHandOver(DeepLinkSource &source, QString name, QStringList links, Clock &clock,
                                         int attempts = 3,
                                         std::chrono::milliseconds retryPause = std::chrono::seconds(1));

} // namespace kavrin
