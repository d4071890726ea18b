#pragma once

#include "base/async/clock.h"
#include "base/async/task_scope.h"
#include "models/change_notifier.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QNetworkAccessManager;

namespace kavrin {

// The Samply API: the user's projects, a new project, and the upload of one file to a project.
// The token goes only to an https base (http only on loopback) and is never logged.
class SamplyClient {
public:
    static constexpr std::chrono::seconds kJsonCallBound{30};
    // An upload is given up after this long without progress.
    static constexpr std::chrono::seconds kUploadStallBound{60};

    // `baseUrl` is read at every call: sign-in replaces it.
    SamplyClient(QNetworkAccessManager &network, Clock &clock, std::function<QString()> baseUrl);

    // The decoded project list; throws "HTTP <status>: <body>" on any status but 200.
    QCoro::Task<QJsonArray> listProjects(QString token);
    // Throws "Failed to create project: <status>" on any status but 200 or 201.
    QCoro::Task<> createProject(QString name, QString token);
    // Streams the file from disk. Every failure (unreadable file, refused ticket, a ticket of the
    // wrong shape, a PUT answered other than 200, the network) is logged and thrown with a reason
    // that names neither the token nor the signed address.
    QCoro::Task<> uploadFileToProject(QString projectId, QString token, QString path);

    static QString lookupMimeType(const QString &fileName);

    // Whether the token may go to `baseUrl`: https, or plain http to a loopback host.
    static bool isTokenAddress(const QString &baseUrl);

private:
    QNetworkAccessManager &network_;
    Clock &clock_;
    std::function<QString()> baseUrl_;
};

// samplyProjectsProvider: each token's project list fetched once and kept until
// samplyTokenRevisionProvider moves. `changed` tells watchers that an entry started, ended or was
// dropped.
class SamplyProjects : public QObject {
    Q_OBJECT
public:
    struct Entry {
        enum class Status { loading, failed, ready };
        Status status = Status::loading;
        QJsonArray projects;
        QString error;
    };

    using Fetch = std::function<QCoro::Task<QJsonArray>(QString token)>;

    explicit SamplyProjects(Fetch fetch, QObject *parent = nullptr);
    ~SamplyProjects() override;

    // Starts the fetch the first time a token is asked for since the last invalidation.
    Entry entry(const QString &token);
    // Drops every cached list; the next `entry` fetches again. Call it when the revision moves.
    void invalidate();
    // Invalidates whenever `revision` (samplyTokenRevisionProvider's store) notifies.
    void followRevision(const std::shared_ptr<ChangeNotifier> &revision);

signals:
    void changed();

private:
    QCoro::Task<> load(QString token, quint64 generation);

    Fetch fetch_;
    std::map<QString, Entry> entries_;
    // Moves at each invalidation, so a fetch started before it never fills the new cache.
    quint64 generation_ = 0;
    Subscriptions subscriptions_;
    // Outlives this object in the frames of fetches still running.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The loads belong to the list: they end with it.
    TaskScope work_;
};

} // namespace kavrin
