#pragma once

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkRequest;
class QUrl;

namespace kavrin {

class SecretStore;
class ZeltaConfig;

// A failure of the backend's authentication.
class AuthError : public Failure {
public:
    using Failure::Failure;
};

// An error the authentication API itself answered with; what() is the service's message (an
// expired access token says "expired" in it).
class AuthApiError : public AuthError {
public:
    AuthApiError(const QString &message, int status, QString code);
    int status() const { return status_; }
    const QString &code() const { return code_; }

private:
    int status_;
    QString code_;
};

// A call that needs a signed-in user was made without a session.
class AuthSessionMissingError : public AuthError {
public:
    AuthSessionMissingError();
};

// An error the tables API answered with; what() is the service's message.
class PostgrestError : public Failure {
public:
    PostgrestError(const QString &message, int status, QString code, QString details);
    int status() const { return status_; }
    const QString &code() const { return code_; }
    const QString &details() const { return details_; }

private:
    int status_;
    QString code_;
    QString details_;
};

struct SupabaseUser {
    QString id;
    std::optional<QString> email;
    nlohmann::ordered_json userMetadata = nlohmann::ordered_json::object();
    nlohmann::ordered_json raw; // the whole user object as the service sent it

    static SupabaseUser fromJson(const nlohmann::ordered_json &json);
};

struct SupabaseSession {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // seconds since the epoch
    SupabaseUser user;
};

// One read from a table: columns, filters, order and limit as the tables API takes them.
class TableQuery {
public:
    static TableQuery from(QString table);

    TableQuery &select(QString columns);
    TableQuery &eq(QString column, QString value);
    // Any of the API's comparison operators: eq, neq, gt, gte, lt, lte, is.
    TableQuery &filter(QString column, QString op, QString value);
    TableQuery &order(QString column, bool ascending = true, bool nullsFirst = false);
    TableQuery &limit(int count);

    const QString &table() const { return table_; }
    // The query string, each name and value percent-encoded.
    QByteArray queryString() const;

private:
    QString table_;
    QString columns_ = QStringLiteral("*");
    std::vector<std::pair<QString, QString>> params_;
};

struct SupabaseOptions {
    QString url;     // the project's address; /auth/v1 and /rest/v1 hang below it
    QString anonKey; // the public key sent with every call
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // An access token this close to its end is refreshed before it is used.
    std::chrono::seconds refreshMargin{60};

    // SUPABASE_URL, then SUPABASE_ANON_KEY.
    static SupabaseOptions fromConfig(const ZeltaConfig &config);
};

// The app's one client of the backend: authentication under /auth/v1 and tables under /rest/v1.
// The session's refresh token is kept in the secret store, never in the preferences or the log;
// when the store can't be used the session lasts for the run only, which is logged once.
class SupabaseClient {
public:
    SupabaseClient(SupabaseOptions options, SecretStore &secrets, Clock &clock);
    ~SupabaseClient();
    SupabaseClient(const SupabaseClient &) = delete;
    SupabaseClient &operator=(const SupabaseClient &) = delete;

    // Brings back the session an earlier run kept. Never fails: a refused token is forgotten, an
    // unreachable service leaves it kept for the next try; both are logged.
    QCoro::Task<> restoreSession();
    // Completes once the restore started by restoreSession has ended, at once when none was started.
    QCoro::Task<> waitForRestored() const;

    QCoro::Task<SupabaseSession> signInWithPassword(QString email, QString password);
    // A session from a refresh token handed over from outside (a sign-in link).
    QCoro::Task<SupabaseSession> setSession(QString refreshToken);
    QCoro::Task<SupabaseSession> refreshSession();
    // The signed-in user as the service sees it now.
    QCoro::Task<SupabaseUser> getUser();
    // Merges `data` into the user's metadata.
    QCoro::Task<SupabaseUser> updateUser(nlohmann::ordered_json data);
    // Ends the session here in any case, and on the service when it can be reached. Fails with
    // SecretNotRemoved, once all that is done, when the kept sign-in could not be removed.
    QCoro::Task<> signOut();

    const std::optional<SupabaseSession> &currentSession() const { return session_; }

    // The rows the query yields, as a list.
    QCoro::Task<nlohmann::ordered_json> select(TableQuery query);
    // Exactly one row, as an object; fails when the query yields none or several.
    QCoro::Task<nlohmann::ordered_json> selectSingle(TableQuery query);
    // Inserts one row (an object) or several (a list).
    QCoro::Task<> insert(QString table, nlohmann::ordered_json rows);

    // Where the refresh token is kept in the secret store.
    static QString refreshTokenKey();

private:
    struct Answer {
        int status = 0;
        nlohmann::ordered_json json; // discarded when the body isn't JSON
        QString error;               // the service's message when the status is no success
    };
    QNetworkRequest request(const QUrl &url, const QString &token) const;
    QCoro::Task<Answer> send(QByteArray verb, QNetworkRequest request, QByteArray body, QString api);
    QCoro::Task<nlohmann::ordered_json> authCall(QByteArray verb, QString path,
                                                 std::optional<nlohmann::ordered_json> body,
                                                 bool withSession);
    QCoro::Task<nlohmann::ordered_json> tablesCall(QByteArray verb, const TableQuery &query,
                                                   QByteArray body, bool single);
    QCoro::Task<> restoreKeptSession();
    QCoro::Task<SupabaseSession> refreshWith(QString refreshToken);
    QCoro::Task<SupabaseSession> adopt(const nlohmann::ordered_json &answer);
    QCoro::Task<> keepRefreshToken(std::optional<QString> token);
    void noteStoreUnusable(const std::exception &error);

    // One refresh at a time: refresh tokens rotate, so a second refresh with the same token would
    // be refused and sign the user out. Callers that come while one runs wait for its outcome.
    QCoro::Task<SupabaseSession> refreshCurrent();
    // Refreshes first when the access token is at or near the end of its life.
    QCoro::Task<> ensureFreshSession();

    SupabaseOptions options_;
    SecretStore &secrets_;
    Clock &clock_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<SupabaseSession> session_;
    bool storeFailureLogged_ = false;
    // The refresh under way, which callers that come meanwhile wait for.
    std::optional<OneShot<SupabaseSession>> refreshing_;
    // The latest restore of the kept session, which the sign-in screen waits for.
    std::optional<OneShot<void>> restoring_;
};

} // namespace kavrin
