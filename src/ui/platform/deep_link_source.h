#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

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

    // Becomes the running instance under `name`: listens for links of later launches. False when
    // another instance already listens (a stale socket of a crashed run is taken over).
    QCoro::Task<bool> listen(QString name);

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
    int connections_ = 0;
};

// Sends links to the running instance under `name` (none: asks it to come forward); true when one
// took them. Its connect and write limits run on `clock`.
QCoro::Task<bool> sendToRunningInstance(QString name, QStringList links, Clock &clock);

} // namespace kavrin
