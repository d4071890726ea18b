#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

namespace kavrin::test {

// services-sim running as a child process on a free loopback port, seeded from `seed`, for as
// long as the object lives. Its records are read over its /_sim/ routes.
class ServicesSim {
public:
    explicit ServicesSim(const nlohmann::ordered_json &seed = defaultSeed(), const QString &downloadsFolder = {});
    ~ServicesSim();
    ServicesSim(const ServicesSim &) = delete;
    ServicesSim &operator=(const ServicesSim &) = delete;

    int port() const { return port_; }
    QString url() const;
    static QString anonKey() { return QStringLiteral("sim-anon-key"); }

    // One user "ana@example.com" / "right-password" and empty tables the app writes to.
    static nlohmann::ordered_json defaultSeed();
    static QString userId() { return QStringLiteral("0b6f5b7e-6a3c-4f4e-9a55-2d7f1c9e8a11"); }

    void expireAccessTokens();
    void expireRefreshTokens();
    // The next password sign-in answers this error of the authentication API.
    void nextAuthError(int status, const QString &errorCode, const QString &message);
    // Requests to `path` wait from now on until release(path); heldRequests counts those waiting.
    void hold(const QString &path);
    void release(const QString &path);
    int heldRequests(const QString &path) const;
    // Inserts into the table fail (403) from now on.
    void refuseInserts(const QString &table);
    nlohmann::ordered_json table(const QString &name) const;
    nlohmann::ordered_json events() const;
    nlohmann::ordered_json requests() const;
    // How many requests reached `path` with `queryContains` in their query.
    int countRequests(const QString &path, const QString &queryContains = {}) const;

    // The website: the status the event endpoint answers, the events it took; the download
    // server's files under `downloadsFolder`, one answering 404, one cut short once.
    void setBrevoStatus(int status);
    nlohmann::ordered_json brevoEvents() const;
    void downloadMissing(const QString &path);
    void cutNextDownload(const QString &path, qint64 bytes);

    // Samply: two seeded accounts with their tokens; "Ana" holds samplyProjectId() ("First
    // Album") and "a/b c?" (an id that needs encoding), "Bo" one project of his own.
    static QString samplyToken() { return QStringLiteral("sim-samply-token-ana"); }
    static QString otherSamplyToken() { return QStringLiteral("sim-samply-token-bo"); }
    static QString samplyProjectId() { return QStringLiteral("p-ana-1"); }
    static nlohmann::ordered_json samplySeed();
    // The route ("list", "create", "ticket", "upload") answers `status` with `body` from now on
    // (0 puts it back); `omitUrl` makes the ticket come without its "url".
    void samplySwitch(const QString &route, int status, const QString &body = {}, bool omitUrl = false);
    // Uploads take their bytes and answer nothing until the stall ends; samplyStalled counts them.
    void samplyStall(bool stall);
    int samplyStalled() const;
    // What reached the Samply routes (no token, no signature), the projects per account, the
    // uploads kept, and the bytes of one of them (empty when there is none).
    nlohmann::ordered_json samplyRequests() const;
    nlohmann::ordered_json samplyProjects() const;
    nlohmann::ordered_json samplyFiles() const;
    QByteArray samplyFile(const QString &projectId, const QString &name) const;

private:
    nlohmann::ordered_json get(const std::string &path) const;
    void post(const std::string &path, const std::string &body = {});

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

} // namespace kavrin::test
