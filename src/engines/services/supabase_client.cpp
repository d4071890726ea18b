/*
 * Talks to the backend over HTTP: signs users in, keeps their session fresh, and reads or inserts
 * table rows. Authentication requests pass through authCall and table requests through tablesCall;
 * both end in send, which parses the body and supplies an error text when the status is no
 * success. A token answer goes to adopt, which sets session_ and then has the refresh token
 * written to the secret store. Table and user calls first renew a session close to its end, and
 * callers that need a renewal at the same time share one. session_ can change while a coroutine is
 * suspended.
 */
#include "engines/services/supabase_client.h"

#include "base/config/zelta_config.h"
#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "engines/services/http_call.h"
#include "platform/secret_store.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace kavrin {

using nlohmann::ordered_json;

namespace {

// A missing key and a value that is not a string both give an empty text, so callers test for
// emptiness instead of catching a type error.
QString textOf(const ordered_json &json, const char *key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) {
        return {};
    }
    return QString::fromStdString(found->get<std::string>());
}

// An empty or blank body becomes JSON null, which keeps it apart from a body that could not be
// parsed (discarded). An insert answered without content therefore passes the check in tablesCall.
ordered_json parseAnswer(const QByteArray &body) {
    if (body.trimmed().isEmpty()) {
        return nullptr;
    }
    return parseBoundedJson<ordered_json>(body.begin(), body.end());
}

// The service's own words for an error; the keys differ between its versions.
QString serviceMessage(const ordered_json &answer) {
    if (answer.is_object()) {
        for (const char *key : {"msg", "message", "error_description", "error"}) {
            const QString text = textOf(answer, key);
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return {};
}

// Prefers the textual error_code and falls back to code, which may be a number:
// {"code":400,"error_code":"x"} gives "x", while {"code":400} alone gives "400". An answer that is
// no object gives an empty code.
QString serviceCode(const ordered_json &answer) {
    if (!answer.is_object()) {
        return {};
    }
    const QString errorCode = textOf(answer, "error_code");
    if (!errorCode.isEmpty()) {
        return errorCode;
    }
    const auto code = answer.find("code");
    if (code != answer.end()) {
        return code->is_string() ? QString::fromStdString(code->get<std::string>())
                                 : QString::fromStdString(code->dump());
    }
    return {};
}

// The whole 2xx range counts, so a 201 or a 204 without a body is a success too.
bool isSuccess(int status) { return status >= 200 && status < 300; }

QByteArray bearer(const QString &token) { return "Bearer " + token.toUtf8(); }

} // namespace

AuthApiError::AuthApiError(const QString &message, int status, QString code)
    : AuthError(message), status_(status), code_(std::move(code)) {}

AuthSessionMissingError::AuthSessionMissingError() : AuthError("Auth session missing!") {}

PostgrestError::PostgrestError(const QString &message, int status, QString code, QString details)
    : Failure(message), status_(status), code_(std::move(code)), details_(std::move(details)) {}

// Only the id is required. An email that is not a string leaves the field unset, and metadata that
// is not an object leaves the default empty object, so readers of userMetadata can rely on its
// being an object here.
SupabaseUser SupabaseUser::fromJson(const ordered_json &json) {
    if (!json.is_object() || !json.contains("id") || !json.at("id").is_string()) {
        throw Failure("The backend sent a user without an id");
    }
    SupabaseUser user;
    user.id = textOf(json, "id");
    if (json.contains("email") && json.at("email").is_string()) {
        user.email = textOf(json, "email");
    }
    if (json.contains("user_metadata") && json.at("user_metadata").is_object()) {
        user.userMetadata = json.at("user_metadata");
    }
    user.raw = json;
    return user;
}

TableQuery TableQuery::from(QString table) {
    TableQuery query;
    query.table_ = std::move(table);
    return query;
}

TableQuery &TableQuery::select(QString columns) {
    columns_ = std::move(columns);
    return *this;
}

TableQuery &TableQuery::eq(QString column, QString value) {
    return filter(std::move(column), QStringLiteral("eq"), std::move(value));
}

TableQuery &TableQuery::filter(QString column, QString op, QString value) {
    params_.emplace_back(std::move(column), op + QLatin1Char('.') + value);
    return *this;
}

// Direction and placement of nulls are both always spelled out: order("created", false) adds
// order=created.desc.nullslast.
TableQuery &TableQuery::order(QString column, bool ascending, bool nullsFirst) {
    params_.emplace_back(QStringLiteral("order"),
                         column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                             (nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast")));
    return *this;
}

TableQuery &TableQuery::limit(int count) {
    params_.emplace_back(QStringLiteral("limit"), QString::number(count));
    return *this;
}

// Commas and the star stay readable in the column list because they are its syntax. With
// select("id,name") and eq("owner", "a b") the result is select=id,name&owner=eq.a%20b; the
// parameters follow in the order they were added.
QByteArray TableQuery::queryString() const {
    QByteArray query = "select=" + QUrl::toPercentEncoding(columns_, ",*");
    for (const auto &[name, value] : params_) {
        query += '&' + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return query;
}

// The timeout and the refresh margin keep their defaults, as only the address and the key come
// from the configuration.
SupabaseOptions SupabaseOptions::fromConfig(const ZeltaConfig &config) {
    SupabaseOptions options;
    options.url = config.supabaseUrl();
    options.anonKey = config.supabaseAnonKey();
    return options;
}

SupabaseClient::SupabaseClient(SupabaseOptions options, SecretStore &secrets, Clock &clock)
    : options_(std::move(options)), secrets_(secrets), clock_(clock),
      network_(std::make_unique<QNetworkAccessManager>()) {
    // The paths appended later begin with a slash, so one left at the end of the address would
    // double it. The loop also handles several trailing slashes.
    while (options_.url.endsWith(QLatin1Char('/'))) {
        options_.url.chop(1);
    }
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
SupabaseClient::~SupabaseClient() = default;

// The name must stay the same from one run to the next: under another name, a token kept earlier
// would not be found.
QString SupabaseClient::refreshTokenKey() { return QStringLiteral("backend_refresh_token"); }

// The public key goes along as apikey in any case; token is what identifies the caller, either the
// user's access token or the public key again.
QNetworkRequest SupabaseClient::request(const QUrl &url, const QString &token) const {
    QNetworkRequest request(url);
    request.setRawHeader("apikey", options_.anonKey.toUtf8());
    request.setRawHeader("Authorization", bearer(token));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QCoro::Task<SupabaseClient::Answer> SupabaseClient::send(QByteArray verb, QNetworkRequest request,
                                                         QByteArray body, QString api) {
    const HttpAnswer answer = co_await sendHttp(*network_, clock_, options_.timeout,
                                                HttpCall{verb, request, body}, QStringLiteral("The backend"));
    Answer parsed{answer.status, parseAnswer(answer.body), {}};
    // The fallback text guarantees that error is non-empty for every unsuccessful status. authCall
    // and tablesCall depend on this, since they test error and not the status.
    if (!isSuccess(answer.status)) {
        parsed.error = serviceMessage(parsed.json);
        if (parsed.error.isEmpty()) {
            parsed.error = QStringLiteral("The backend's %1 answered with status %2").arg(api).arg(answer.status);
        }
    }
    co_return parsed;
}

QCoro::Task<ordered_json> SupabaseClient::authCall(QByteArray verb, QString path,
                                                   std::optional<ordered_json> body, bool withSession) {
    // Checked before anything is sent, because the access token is read from session_ below.
    if (withSession && !session_) {
        throw AuthSessionMissingError();
    }
    const Answer answer = co_await send(
        verb,
        request(QUrl(options_.url + QStringLiteral("/auth/v1") + path),
                withSession ? session_->accessToken : options_.anonKey),
        body ? QByteArray::fromStdString(body->dump()) : QByteArray(), QStringLiteral("authentication"));
    if (!answer.error.isEmpty()) {
        throw AuthApiError(answer.error, answer.status, serviceCode(answer.json));
    }
    co_return answer.json;
}

// query is held by reference across suspensions, so it must live until the call ends: select and
// selectSingle keep it in their own frames, and insert's temporary lasts until its co_await
// completes.
QCoro::Task<ordered_json> SupabaseClient::tablesCall(QByteArray verb, const TableQuery &query,
                                                     QByteArray body, bool single) {
    co_await ensureFreshSession();
    QUrl url(options_.url + QStringLiteral("/rest/v1/") +
             QString::fromLatin1(QUrl::toPercentEncoding(query.table())));
    if (verb == "GET") {
        // The text is already percent-encoded, so strict mode takes it without trying to repair
        // it.
        url.setQuery(QString::fromLatin1(query.queryString()), QUrl::StrictMode);
    }
    // The session is read only after the refresh above, so the new access token is used. Without a
    // session the call goes out under the public key.
    QNetworkRequest call = request(url, session_ ? session_->accessToken : options_.anonKey);
    // The object form asks the service for exactly one row as a bare object, and for an error when
    // the query matches none or several.
    call.setRawHeader("Accept", single ? "application/vnd.pgrst.object+json" : "application/json");
    // Asks the service not to send the inserted rows back; insert ignores the answer anyway.
    if (verb == "POST") {
        call.setRawHeader("Prefer", "return=minimal");
    }
    const Answer answer = co_await send(verb, call, body, QStringLiteral("tables"));
    if (!answer.error.isEmpty()) {
        throw PostgrestError(answer.error, answer.status, serviceCode(answer.json),
                             answer.json.is_object() ? textOf(answer.json, "details") : QString());
    }
    // Only a successful status gets this far. An error page that is not JSON has already been
    // reported above with its status.
    if (answer.json.is_discarded()) {
        throw PostgrestError(QStringLiteral("The backend's tables sent an answer that is not JSON"),
                             answer.status, {}, {});
    }
    co_return answer.json;
}

// Both tokens and the user are checked before session_ is touched, so a malformed answer throws
// and leaves the previous session in place.
QCoro::Task<SupabaseSession> SupabaseClient::adopt(const ordered_json &answer) {
    const QString access = answer.is_object() ? textOf(answer, "access_token") : QString();
    const QString refresh = answer.is_object() ? textOf(answer, "refresh_token") : QString();
    if (access.isEmpty() || refresh.isEmpty()) {
        throw AuthError("The backend sent a session without its tokens");
    }
    SupabaseSession session;
    session.accessToken = access;
    session.refreshToken = refresh;
    session.user = SupabaseUser::fromJson(answer.value("user", ordered_json()));
    // An absolute end is preferred. Otherwise it is counted from the local clock: at second 5000,
    // an expires_in of 600 gives 5600, and a missing one gives 8600 through the default of 3600.
    if (answer.contains("expires_at") && answer.at("expires_at").is_number()) {
        session.expiresAt = answer.at("expires_at").get<qint64>();
    } else {
        session.expiresAt = clock_.now().toSecsSinceEpoch() + answer.value("expires_in", 3600);
    }
    // The session is set before the store is asked, and keepRefreshToken logs a store failure
    // instead of throwing it, so signing in works without a usable store.
    session_ = session;
    co_await keepRefreshToken(refresh);
    co_return session;
}

// The flag is shared by reading, writing and removing, so the user sees the notice once per
// client, not at every refresh.
void SupabaseClient::noteStoreUnusable(const std::exception &error) {
    if (!storeFailureLogged_) {
        storeFailureLogged_ = true;
        logInfo(QStringLiteral("No secret store is available (%1): you stay signed in for this run only.")
                    .arg(errorText(error)));
    }
}

// Writes the token, or removes the kept one when given nullopt.
QCoro::Task<> SupabaseClient::keepRefreshToken(std::optional<QString> token) {
    // Each call asks the store anew: one that failed once may answer the next time.
    try {
        if (token) {
            co_await secrets_.write(refreshTokenKey(), *token);
        } else {
            co_await secrets_.remove(refreshTokenKey());
        }
    } catch (const std::exception &error) {
        noteStoreUnusable(error);
    }
}

QCoro::Task<> SupabaseClient::restoreSession() {
    // Set before the first suspension, so anyone who calls waitForRestored while the store is
    // being read finds it.
    OneShot<void> done = restoring_.emplace();
    std::exception_ptr error;
    try {
        co_await restoreKeptSession();
    } catch (...) {
        error = std::current_exception();
    }
    // Completed on failure as well, or those waiting would hang. They learn only that the restore
    // has ended; an error goes to the caller of restoreSession.
    done.setValue();
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<> SupabaseClient::waitForRestored() const {
    if (!restoring_) {
        co_return;
    }
    // A copy of the outcome: the wait needs nothing of the client.
    const OneShot<void> running = *restoring_;
    co_await running.wait();
}

QCoro::Task<> SupabaseClient::restoreKeptSession() {
    std::optional<QString> token;
    try {
        token = co_await secrets_.read(refreshTokenKey());
    } catch (const std::exception &error) {
        noteStoreUnusable(error);
        co_return;
    }
    // Nothing was kept, which is no error: the client just stays without a session.
    if (!token || token->isEmpty()) {
        co_return;
    }
    try {
        co_await refreshWith(*token);
    } catch (const AuthApiError &error) {
        // refreshWith has already forgotten the refused token.
        logDebug(QStringLiteral("The kept session could not be restored: %1").arg(error.message()));
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("The kept session could not be restored for now: %1").arg(errorText(error)));
    }
}

QCoro::Task<SupabaseSession> SupabaseClient::signInWithPassword(QString email, QString password) {
    const ordered_json answer = co_await authCall(
        "POST", QStringLiteral("/token?grant_type=password"),
        ordered_json{{"email", email.toStdString()}, {"password", password.toStdString()}}, false);
    co_return co_await adopt(answer);
}

QCoro::Task<SupabaseSession> SupabaseClient::refreshWith(QString refreshToken) {
    std::optional<ordered_json> answer;
    std::exception_ptr refusal;
    try {
        answer = co_await authCall("POST", QStringLiteral("/token?grant_type=refresh_token"),
                                   ordered_json{{"refresh_token", refreshToken.toStdString()}}, false);
    } catch (const AuthApiError &) {
        // The exception is carried out of the handler because C++ allows no co_await inside a
        // catch block, and the cleanup below has to wait for the store.
        refusal = std::current_exception();
    }
    if (refusal) {
        // The service refused the token for good: nobody is signed in any more. An unreachable
        // service is no refusal and keeps the session.
        session_.reset();
        co_await keepRefreshToken(std::nullopt);
        std::rethrow_exception(refusal);
    }
    co_return co_await adopt(*answer);
}

QCoro::Task<SupabaseSession> SupabaseClient::setSession(QString refreshToken) {
    co_return co_await refreshWith(std::move(refreshToken));
}

QCoro::Task<SupabaseSession> SupabaseClient::refreshSession() { co_return co_await refreshCurrent(); }

QCoro::Task<SupabaseSession> SupabaseClient::refreshCurrent() {
    if (!session_) {
        throw AuthSessionMissingError();
    }
    if (refreshing_) {
        // A copy of the outcome: the wait needs nothing of the client.
        const OneShot<SupabaseSession> running = *refreshing_;
        co_return co_await running.wait();
    }
    // Nothing suspends between the test of refreshing_ and this line, so a second caller cannot
    // start a refresh of its own in between.
    OneShot<SupabaseSession> done = refreshing_.emplace();
    std::optional<SupabaseSession> refreshed;
    std::exception_ptr error;
    try {
        // The token is passed by value: refreshWith may reset session_ while it runs, which would
        // destroy the string held there.
        refreshed = co_await refreshWith(session_->refreshToken);
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the waiters hear of it: one of them may start the next refresh.
    refreshing_.reset();
    // Waiters receive the same outcome as the caller that started the refresh, be it the exception
    // or the new session.
    if (error) {
        done.setException(error);
        std::rethrow_exception(error);
    }
    done.setValue(*refreshed);
    co_return std::move(*refreshed);
}

QCoro::Task<> SupabaseClient::ensureFreshSession() {
    // With an end at second 1000 and a margin of 60, the refresh starts from second 940 on. An end
    // of 0 means unknown and never triggers one. A failed refresh is thrown to the caller, whose
    // own request is then not sent.
    if (session_ && session_->expiresAt > 0 &&
        clock_.now().toSecsSinceEpoch() >= session_->expiresAt - options_.refreshMargin.count()) {
        co_await refreshCurrent();
    }
}

QCoro::Task<SupabaseUser> SupabaseClient::getUser() {
    co_await ensureFreshSession();
    const ordered_json answer = co_await authCall("GET", QStringLiteral("/user"), std::nullopt, true);
    SupabaseUser user = SupabaseUser::fromJson(answer);
    // The session may have been ended while the request was under way, so it is tested again
    // before the user is stored in it.
    if (session_) {
        session_->user = user;
    }
    co_return user;
}

QCoro::Task<SupabaseUser> SupabaseClient::updateUser(ordered_json data) {
    co_await ensureFreshSession();
    // The new values travel under "data", for example {"data":{"name":"A"}}, and the answer is the
    // whole user, which replaces the one in the session.
    const ordered_json answer =
        co_await authCall("PUT", QStringLiteral("/user"), ordered_json{{"data", std::move(data)}}, true);
    SupabaseUser user = SupabaseUser::fromJson(answer);
    if (session_) {
        session_->user = user;
    }
    co_return user;
}

QCoro::Task<> SupabaseClient::signOut() {
    // Without a session the service is not called, but the store is still cleared below: a token
    // can remain there when an earlier restore could not reach the service.
    if (session_) {
        QString failure;
        try {
            co_await authCall("POST", QStringLiteral("/logout"), std::nullopt, true);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (!failure.isEmpty()) {
            logDebug(QStringLiteral("Signed out on this computer; the backend could not be told: %1").arg(failure));
        }
    }
    session_.reset();
    // A kept sign-in left behind would sign the user in again at the next start: they are told.
    try {
        co_await secrets_.remove(refreshTokenKey());
    } catch (const SecretNotRemoved &error) {
        // The error is rethrown with wording for the user: by now the session in memory is gone,
        // and only the kept token is left to report.
        throw SecretNotRemoved(error, QStringLiteral("You are signed out"), QStringLiteral("your kept sign-in"));
    } catch (const std::exception &error) {
        throw SecretNotRemoved(SecretNotRemoved(errorText(error), false), QStringLiteral("You are signed out"),
                               QStringLiteral("your kept sign-in"));
    }
}

QCoro::Task<ordered_json> SupabaseClient::select(TableQuery query) {
    const ordered_json rows = co_await tablesCall("GET", query, {}, false);
    // Rejects null from an empty body as well. tablesCall returns the JSON without its status, so
    // the error carries a fixed 200.
    if (!rows.is_array()) {
        throw PostgrestError(QStringLiteral("The backend's tables sent no list of rows"), 200, {}, {});
    }
    co_return rows;
}

QCoro::Task<ordered_json> SupabaseClient::selectSingle(TableQuery query) {
    const ordered_json row = co_await tablesCall("GET", query, {}, true);
    if (!row.is_object()) {
        throw PostgrestError(QStringLiteral("The backend's tables sent no single row"), 200, {}, {});
    }
    co_return row;
}

QCoro::Task<> SupabaseClient::insert(QString table, ordered_json rows) {
    // Null, text and numbers are refused before any request is made; the elements of a list are
    // not looked at here.
    if (!rows.is_object() && !rows.is_array()) {
        throw Failure("Only an object or a list of objects can be inserted");
    }
    co_await tablesCall("POST", TableQuery::from(std::move(table)), QByteArray::fromStdString(rows.dump()),
                        false);
}

} // namespace kavrin
