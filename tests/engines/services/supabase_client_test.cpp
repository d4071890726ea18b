/*
 * Runs SupabaseClient against local servers through sign-in, refresh, restore, sign-out and table
 * reads. Most tests start a ServicesSim, point a client at it and drive each coroutine to its
 * result with test::runTask. The refresh token links the steps: sign-in puts it in the
 * SecretStore, a refresh replaces it, a later client restores from it, and a sign-out or a refused
 * refresh removes it. The simulator can expire tokens and count requests, which lets tests check
 * the traffic as well as the results. A bare QTcpServer stands in where the service must be
 * unreachable, silent or redirecting.
 */
#include "engines/services/supabase_client.h"

#include "base/async/errors.h"
#include "base/config/zelta_config.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "platform/keychain_secret_store.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "services_sim.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// Gives the url and key that the simulator accepts and leaves the time-out at its default. Tests
// that need a wrong key or a dead address build their options by hand.
SupabaseOptions supabaseSimOptions(const test::ServicesSim &sim) {
    return {sim.url(), test::ServicesSim::anonKey()};
}

// A secret store that can't be used, as on a machine without a secret service.
class UnavailableSecretStore final : public SecretStore {
public:
    // The co_return after the throw is never reached, but without it this would not be a
    // coroutine. As one, it keeps the exception in the task, and the caller meets it when
    // awaiting, not at the call itself.
    QCoro::Task<std::optional<QString>> read(QString) override {
        ++calls;
        throw SecretStoreUnavailable("no secret service");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override {
        ++calls;
        throw SecretStoreUnavailable("no secret service");
        co_return;
    }
    QCoro::Task<> remove(QString) override {
        ++calls;
        throw SecretStoreUnavailable("no secret service");
        co_return;
    }
    // Reads, writes and removals share this count. It goes up before the throw, so failed tries
    // are included.
    int calls = 0;
};

// The order of the members matters: client is built from sim and secrets, so both must stand
// before it, and it is destroyed before either of them.
struct SignedOutClient {
    test::ServicesSim sim;
    MemorySecretStore secrets;
    SupabaseClient client{supabaseSimOptions(sim), secrets, systemClock()};
};

TEST(SupabaseClient, PasswordSignInAcceptsOnlyTheRightPassword) {
    // The third row differs from the right password only by a leading space, so trimming the input
    // anywhere on the way would let it in.
    const struct {
        QString email;
        QString password;
        bool signedIn;
    } cases[] = {
        {u"ana@example.com"_s, u"right-password"_s, true},
        {u"ana@example.com"_s, u"wrong-password"_s, false},
        {u"ana@example.com"_s, u" right-password"_s, false},
        {u"nobody@example.com"_s, u"right-password"_s, false},
    };
    // One client serves all rows. The accepted row must therefore sign out before the next one
    // starts, because the refused rows expect neither a session nor a kept token.
    SignedOutClient setup;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        if (c.signedIn) {
            const SupabaseSession session =
                test::runTask(setup.client.signInWithPassword(c.email, c.password));
            EXPECT_EQ(session.user.id, test::ServicesSim::userId());
            EXPECT_EQ(session.user.email, c.email);
            EXPECT_EQ(test::runTask(setup.secrets.read(SupabaseClient::refreshTokenKey())),
                      session.refreshToken);
            // Asking for the user makes the service check the new access token, which the sign-in
            // answer alone does not prove to work.
            EXPECT_EQ(test::runTask(setup.client.getUser()).id, test::ServicesSim::userId());
            test::runTask(setup.client.signOut());
            continue;
        }
        try {
            test::runTask(setup.client.signInWithPassword(c.email, c.password));
            ADD_FAILURE() << "signed in";
        } catch (const AuthApiError &error) {
            // A wrong password and an unknown address give the same message and status, so the
            // answer does not tell which of the two was wrong.
            EXPECT_EQ(error.message(), u"Invalid login credentials"_s);
            EXPECT_EQ(error.status(), 400);
        }
        EXPECT_FALSE(setup.client.currentSession());
        EXPECT_FALSE(test::runTask(setup.secrets.read(SupabaseClient::refreshTokenKey())));
    }
}

TEST(SupabaseClient, AnExpiredAccessTokenSaysExpiredAndOneRefreshMendsIt) {
    SignedOutClient setup;
    const auto first = test::runTask(setup.client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    // The token expires on the service only. By the client's own clock it is still good, so
    // getUser sends it and the refusal comes through as an error.
    setup.sim.expireAccessTokens();
    try {
        test::runTask(setup.client.getUser());
        ADD_FAILURE() << "an expired token was accepted";
    } catch (const AuthApiError &error) {
        EXPECT_TRUE(error.message().contains(u"expired"_s)) << error.what();
    }
    const auto refreshed = test::runTask(setup.client.refreshSession());
    EXPECT_NE(refreshed.refreshToken, first.refreshToken);
    EXPECT_EQ(test::runTask(setup.client.getUser()).email, u"ana@example.com"_s);
    // A count of one means that neither getUser call, before or after, set off a refresh of its
    // own.
    EXPECT_EQ(setup.sim.countRequests(u"/auth/v1/token"_s, u"grant_type=refresh_token"_s), 1);
    // Refresh tokens rotate: the store holds the new one.
    EXPECT_EQ(test::runTask(setup.secrets.read(SupabaseClient::refreshTokenKey())), refreshed.refreshToken);
}

TEST(SupabaseClient, ATokenAtTheEndOfItsLifeIsRefreshedOnceBeforeUseEvenByCallsSideBySide) {
    test::ServicesSim sim;
    test::FakeClock clock;
    clock.holdAfter(0); // time-outs never fire; the clock only tells the time
    // Set before the sign-in, so that the client works with the present time and not with the fake
    // clock's starting value.
    clock.setNow(QDateTime::currentDateTimeUtc());
    MemorySecretStore secrets;
    SupabaseClient client(supabaseSimOptions(sim), secrets, clock);
    const auto session = test::runTask(client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));

    // expiresAt counts seconds since the epoch. For an expiry of 10000 the clock now reads 9941:
    // the token is still valid, but has just 59 seconds left.
    clock.setNow(QDateTime::fromSecsSinceEpoch(session.expiresAt - 59));
    // All three tasks are made before the first is awaited. A QCoro task starts running when it is
    // made, so the calls overlap, and the single refresh request counted below has to serve them
    // together.
    auto user = client.getUser();
    auto rows = client.select(TableQuery::from(u"usage"_s));
    auto again = client.refreshSession();
    EXPECT_EQ(test::runTask(std::move(user)).id, test::ServicesSim::userId());
    // The simulator's default data gives no usage rows; what counts is that the read succeeds.
    EXPECT_TRUE(test::runTask(std::move(rows)).empty());
    const auto refreshed = test::runTask(std::move(again));
    EXPECT_EQ(sim.countRequests(u"/auth/v1/token"_s, u"grant_type=refresh_token"_s), 1);
    ASSERT_TRUE(client.currentSession());
    EXPECT_EQ(client.currentSession()->refreshToken, refreshed.refreshToken);
    // The session in memory and the kept token must end up the same, or the next start would try
    // to restore from an outdated one.
    EXPECT_EQ(test::runTask(secrets.read(SupabaseClient::refreshTokenKey())), refreshed.refreshToken);
}

// Calls that come while a refresh runs wait for its outcome, whichever it is.
TEST(SupabaseClient, CallsDuringARefreshShareItsOutcome) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "refreshed");
        SignedOutClient setup;
        test::runTask(setup.client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
        if (refused) {
            setup.sim.expireRefreshTokens();
        }
        // Neither task is awaited yet, so the second call arrives while the first is still
        // running.
        auto refreshing = setup.client.refreshSession();
        auto waiting = setup.client.refreshSession();
        if (refused) {
            // The waiting call gets the same failure and does not try again by itself: the count
            // of one below holds for the refused case too.
            EXPECT_THROW(test::runTask(std::move(refreshing)), AuthApiError);
            EXPECT_THROW(test::runTask(std::move(waiting)), AuthApiError);
        } else {
            const SupabaseSession refreshed = test::runTask(std::move(refreshing));
            EXPECT_EQ(test::runTask(std::move(waiting)).refreshToken, refreshed.refreshToken);
        }
        EXPECT_EQ(setup.sim.countRequests(u"/auth/v1/token"_s, u"grant_type=refresh_token"_s), 1);
    }
}

TEST(SupabaseClient, ARefusedRefreshSignsOutAndForgetsTheToken) {
    SignedOutClient setup;
    test::runTask(setup.client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    setup.sim.expireRefreshTokens();
    EXPECT_THROW(test::runTask(setup.client.refreshSession()), AuthApiError);
    EXPECT_FALSE(setup.client.currentSession());
    EXPECT_FALSE(test::runTask(setup.secrets.read(SupabaseClient::refreshTokenKey())));
    // The refused refresh has already cleared the session, so the error is now about a missing
    // session and no longer an answer from the service.
    EXPECT_THROW(test::runTask(setup.client.getUser()), AuthSessionMissingError);
}

TEST(SupabaseClient, SignOutEndsTheSessionHereAndOnTheService) {
    SignedOutClient setup;
    // Held past the sign-out, so that its refresh token can be offered to the service again below.
    const auto session =
        test::runTask(setup.client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    test::runTask(setup.client.signOut());
    EXPECT_FALSE(setup.client.currentSession());
    EXPECT_FALSE(test::runTask(setup.secrets.read(SupabaseClient::refreshTokenKey())));
    try {
        test::runTask(setup.client.getUser());
        ADD_FAILURE() << "still signed in";
    } catch (const AuthSessionMissingError &error) {
        EXPECT_STREQ(error.what(), "Auth session missing!");
    }
    // The service spent the token too: it can't bring the session back.
    EXPECT_THROW(test::runTask(setup.client.setSession(session.refreshToken)), AuthApiError);
    // Signing out with nobody signed in is harmless.
    test::runTask(setup.client.signOut());
}

TEST(SupabaseClient, AKeptSessionIsRestoredAtTheNextStart) {
    test::ServicesSim sim;
    MemorySecretStore secrets;
    {
        // This scope ends the first client without a sign-out, as when the program closes, so its
        // refresh token stays in secrets. A sign-out would have removed it and left the second
        // client nothing to restore from.
        SupabaseClient earlierRun(supabaseSimOptions(sim), secrets, systemClock());
        test::runTask(earlierRun.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    }
    SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
    test::runTask(client.restoreSession());
    ASSERT_TRUE(client.currentSession());
    EXPECT_EQ(test::runTask(client.getUser()).id, test::ServicesSim::userId());
}

TEST(SupabaseClient, ARefusedKeptTokenIsForgottenAndLogged) {
    test::ServicesSim sim;
    MemorySecretStore secrets;
    test::runTask(secrets.write(SupabaseClient::refreshTokenKey(), u"revoked-token"_s));
    SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
    // Must exist before restoreSession runs, since that call does not throw on a refused token and
    // reports it in the log.
    test::LogCapture log;
    test::runTask(client.restoreSession());
    EXPECT_FALSE(client.currentSession());
    EXPECT_FALSE(test::runTask(secrets.read(SupabaseClient::refreshTokenKey())));
    EXPECT_TRUE(log.contains(u"The kept session could not be restored: Invalid Refresh Token"_s));
    EXPECT_FALSE(log.contains(u"revoked-token"_s));
}

TEST(SupabaseClient, AnUnreachableServiceLosesNoKeptSessionAndSignOutStillEndsItHere) {
    // Listening makes the system pick a free port. Once the server is closed nothing answers
    // there, so connecting fails without leaving this machine.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before close(), because serverPort() returns 0 when the server is not listening.
    const QString url = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    MemorySecretStore secrets;
    test::runTask(secrets.write(SupabaseClient::refreshTokenKey(), u"kept-token"_s));
    SupabaseClient client({url, u"k"_s}, secrets, systemClock());
    test::LogCapture log;
    test::runTask(client.restoreSession());
    EXPECT_FALSE(client.currentSession());
    // A refused token is forgotten, but one that could not be checked is kept. Otherwise a start
    // without a network would cost the user the sign-in.
    EXPECT_EQ(test::runTask(secrets.read(SupabaseClient::refreshTokenKey())), u"kept-token"_s);
    EXPECT_TRUE(log.contains(u"The kept session could not be restored for now: The backend could not be reached"_s));

    test::ServicesSim sim;
    SupabaseClient signedIn(supabaseSimOptions(sim), secrets, systemClock());
    // The same store is used again, so this sign-in replaces kept-token, and the removal checked
    // below concerns the new token.
    test::runTask(signedIn.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    sim.expireAccessTokens(); // the service refuses the sign-out call
    // The refusal does not make signOut throw. The session and the kept token on this computer go
    // all the same, and the failure is left to the log.
    test::runTask(signedIn.signOut());
    EXPECT_FALSE(signedIn.currentSession());
    EXPECT_FALSE(test::runTask(secrets.read(SupabaseClient::refreshTokenKey())));
    EXPECT_TRUE(log.contains(u"Signed out on this computer; the backend could not be told: invalid JWT"_s));
}

TEST(SupabaseClient, ASessionFromALinkTokenSignsIn) {
    SignedOutClient setup;
    const auto earlier = test::runTask(setup.client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    // With a store of its own, the second client can get the session only through setSession and
    // not from the token that the first one kept.
    MemorySecretStore otherSecrets;
    SupabaseClient other(supabaseSimOptions(setup.sim), otherSecrets, systemClock());
    test::runTask(other.setSession(earlier.refreshToken));
    EXPECT_EQ(test::runTask(other.getUser()).id, test::ServicesSim::userId());
    EXPECT_THROW(test::runTask(other.setSession(u"not-a-token"_s)), AuthApiError);
}

TEST(SupabaseClient, UpdatingMetadataMergesIt) {
    SignedOutClient setup;
    test::runTask(setup.client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    const auto user = test::runTask(setup.client.updateUser({{"onboarding_v1", false}, {"theme", "dark"}}));
    EXPECT_EQ(user.userMetadata, (ordered_json{{"onboarding_v1", false}, {"theme", "dark"}}));
    // Reading the user again shows that the service stored the change and did not merely echo it
    // in the update's answer.
    EXPECT_EQ(test::runTask(setup.client.getUser()).userMetadata.at("theme"), "dark");
}

TEST(SupabaseClient, WithoutASecretStoreTheSessionLastsForTheRunWithOneLogLine) {
    test::ServicesSim sim;
    UnavailableSecretStore secrets;
    test::LogCapture log;
    SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
    test::runTask(client.restoreSession());
    test::runTask(client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    test::runTask(client.refreshSession());
    EXPECT_EQ(test::runTask(client.getUser()).id, test::ServicesSim::userId());
    // Each call asks the store anew; the sign-out says what it left behind.
    EXPECT_THROW(test::runTask(client.signOut()), SecretNotRemoved);
    // The exception does not undo the sign-out: the session in memory is gone even though the
    // store could not be asked to drop its token.
    EXPECT_FALSE(client.currentSession().has_value());
    // Four is one call each for restoreSession, signInWithPassword, refreshSession and signOut, so
    // an earlier failure does not stop later tries. getUser adds none.
    EXPECT_EQ(secrets.calls, 4);
    // Although all four calls fail, a single line may mention the store, so a machine without one
    // does not fill its log with repeats.
    const QStringList lines = log.messages().filter(u"secret store"_s);
    EXPECT_EQ(lines, QStringList{u"No secret store is available (no secret service): you stay signed in "
                                 u"for this run only."_s});
}

// The real platform store, with preferences and the log watched: the refresh token must reach
// neither, whether or not this machine has a secret service.
TEST(SupabaseClient, TheRefreshTokenNeverReachesThePreferencesOrTheLog) {
    QTemporaryDir settingsDir;
    // setPath affects only QSettings objects made afterwards, so it has to come before the store
    // and the client. The directory given here is the one scanned below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QStandardPaths::setTestModeEnabled(true);
    // A QSettings made without arguments, like the one synced below, finds its place from these
    // two names.
    QCoreApplication::setOrganizationName(u"KavrinTests"_s);
    QCoreApplication::setApplicationName(u"KavrinSecretsTest"_s);

    test::ServicesSim sim;
    // The process id gives each running test process its own service name, so that parallel runs
    // do not touch each other's entries.
    KeychainSecretStore secrets(u"Kavrin tests %1"_s.arg(QCoreApplication::applicationPid()));
    test::LogCapture log;
    QString refreshToken;
    {
        SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
        test::runTask(client.restoreSession());
        refreshToken = test::runTask(client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s)).refreshToken;
        // Forces a refusal and then a refresh, so that the search also covers what is written on
        // an error and on a token change.
        sim.expireAccessTokens();
        EXPECT_THROW(test::runTask(client.getUser()), AuthApiError);
        refreshToken = test::runTask(client.refreshSession()).refreshToken;
        // QSettings may hold changes back in memory; sync() writes them out before the files are
        // read.
        QSettings().sync();
        QDirIterator files(settingsDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(refreshToken.toUtf8())) << file.fileName().toStdString();
        }
        // Leaves nothing behind in a real keychain; without one it says it could not remove it.
        try {
            test::runTask(client.signOut());
        } catch (const SecretNotRemoved &) {
        }
    }
    // Searched after the client is gone, so lines logged during the sign-out and the teardown are
    // included.
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(refreshToken)) << line.toStdString();
    }
    // Test mode must be off before the path is asked for, or writableLocation would return the
    // test location. The settings paths then point back at the user's config directory for tests
    // that run later in this process.
    QStandardPaths::setTestModeEnabled(false);
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome);
}

// Adds three tables to the simulator's default data. The product versions are out of date order
// and one has no date: newest first with the null last, their ids read 3, 1, 4, 2.
ordered_json tableSeed() {
    ordered_json seed = test::ServicesSim::defaultSeed();
    seed["tables"]["utils"] = {{{"id", 1}, {"version", "2.1.0"}, {"variables", {{"domain", "https://x.test"}}}}};
    seed["tables"]["product_versions"] = {
        {{"id", 1}, {"release_date", "2025-03-01"}, {"mandatory_update", false}},
        {{"id", 2}, {"release_date", nullptr}, {"mandatory_update", false}},
        {{"id", 3}, {"release_date", "2025-09-12"}, {"mandatory_update", true}},
        {{"id", 4}, {"release_date", "2024-12-31"}, {"mandatory_update", false}},
    };
    // The first title holds characters that separate query parameters. Cut at the ampersand it
    // would become a, which is the title of the other row.
    seed["tables"]["notes"] = {{{"id", 1}, {"title", "a&b=c"}}, {{"id", 2}, {"title", "a"}}};
    return seed;
}

TEST(SupabaseClient, ReadsTheSingleUtilsRowAndTheNewestProductVersion) {
    test::ServicesSim sim(tableSeed());
    MemorySecretStore secrets;
    SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
    const ordered_json utils = test::runTask(client.selectSingle(TableQuery::from(u"utils"_s)));
    EXPECT_EQ(utils.at("version"), "2.1.0");
    // The table has four rows and selectSingle takes exactly one, so limit(1) is needed. It
    // applies after the sorting, which leaves the row dated 2025-09-12.
    const ordered_json newest = test::runTask(client.selectSingle(
        TableQuery::from(u"product_versions"_s).order(u"release_date"_s, /*ascending=*/false).limit(1)));
    // The row without a date sorts last, not first as the database would by default.
    EXPECT_EQ(newest.at("id"), 3);
    EXPECT_EQ(newest.at("mandatory_update"), true);
}

TEST(SupabaseClient, ASingleRowReadFailsWithTheServiceMessageUnlessExactlyOneRowComes) {
    test::ServicesSim sim(tableSeed());
    MemorySecretStore secrets;
    SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
    const struct {
        TableQuery query;
        QString details;
    } cases[] = {
        {TableQuery::from(u"product_versions"_s), u"The result contains 4 rows"_s},
        {TableQuery::from(u"utils"_s).eq(u"id"_s, u"2"_s), u"The result contains 0 rows"_s},
    };
    for (const auto &c : cases) {
        try {
            test::runTask(client.selectSingle(c.query));
            ADD_FAILURE() << "one row expected to be refused";
        } catch (const PostgrestError &error) {
            // Too many rows and no row at all are the same error with the same status; the number
            // found appears in the details alone.
            EXPECT_EQ(error.message(), u"JSON object requested, multiple (or no) rows returned"_s);
            EXPECT_EQ(error.details(), c.details);
            EXPECT_EQ(error.status(), 406);
        }
    }
}

TEST(SupabaseClient, FilterValuesCantChangeTheQuery) {
    test::ServicesSim sim(tableSeed());
    MemorySecretStore secrets;
    SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
    const auto rows = test::runTask(client.select(TableQuery::from(u"notes"_s).eq(u"title"_s, u"a&b=c"_s)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("id"), 1);
    // Put into the query unescaped, this value would read as title=eq.a followed by id=eq.2 and
    // match the second note. Taken as one value it matches no title, so the result is empty.
    const auto none = test::runTask(client.select(TableQuery::from(u"notes"_s).eq(u"title"_s, u"a&id=eq.2"_s)));
    EXPECT_TRUE(none.empty());
}

TEST(SupabaseClient, AMissingTableAndAWrongKeyCarryTheServiceMessage) {
    test::ServicesSim sim(tableSeed());
    MemorySecretStore secrets;
    SupabaseClient client(supabaseSimOptions(sim), secrets, systemClock());
    try {
        test::runTask(client.select(TableQuery::from(u"nope"_s)));
        ADD_FAILURE();
    } catch (const PostgrestError &error) {
        EXPECT_EQ(error.message(), u"Could not find the table 'public.nope' in the schema cache"_s);
    }
    // Email and password are right here, so the key alone causes the refusal. An auth call reports
    // it as AuthApiError, while the table read above fails with PostgrestError.
    SupabaseClient wrongKey({sim.url(), u"not-the-key"_s}, secrets, systemClock());
    try {
        test::runTask(wrongKey.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
        ADD_FAILURE();
    } catch (const AuthApiError &error) {
        EXPECT_EQ(error.message(), u"Invalid API key"_s);
    }
}

TEST(SupabaseClient, AnUnreachableServiceFailsAtOnce) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    MemorySecretStore secrets;
    SupabaseClient client({u"http://127.0.0.1:%1"_s.arg(port), u"k"_s}, secrets, systemClock());
    try {
        test::runTask(client.signInWithPassword(u"a@b.c"_s, u"p"_s));
        ADD_FAILURE();
    } catch (const AuthApiError &) {
        // Handlers are tried in order. This one stands first, so the Failure handler below gets
        // only errors that are not an AuthApiError.
        ADD_FAILURE() << "a network failure is no answer of the service";
    } catch (const Failure &error) {
        // Only the start is compared, which leaves the wording of the network error after the
        // colon open.
        EXPECT_TRUE(error.message().startsWith(u"The backend could not be reached: "_s)) << error.what();
    }
}

TEST(SupabaseClient, ARedirectIsNotFollowedSoTheTokenStaysHome) {
    // A working simulator that knows this user and key. If the redirect were followed, the sign-in
    // could succeed there and the request would show up in its list.
    test::ServicesSim elsewhere;
    QTcpServer redirecting;
    ASSERT_TRUE(redirecting.listen(QHostAddress::LocalHost));
    QObject::connect(&redirecting, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = redirecting.nextPendingConnection();
        // The socket is also the context object, so the connection ends with it and the lambda
        // cannot run on a deleted socket.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &elsewhere] {
            socket->readAll();
            // Status 307 tells a client to repeat the same method and body at the new address, so
            // following it would send the password there. Content-Length: 0 marks the answer as
            // complete without a body.
            socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere.url().toUtf8() +
                          "/auth/v1/token?grant_type=password\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    MemorySecretStore secrets;
    SupabaseClient client({u"http://127.0.0.1:%1"_s.arg(redirecting.serverPort()), test::ServicesSim::anonKey()}, secrets, systemClock());
    try {
        test::runTask(client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
        ADD_FAILURE() << "followed the redirect";
    } catch (const AuthApiError &error) {
        // The redirect itself counts as the service's answer, and its status is passed on
        // unchanged.
        EXPECT_EQ(error.status(), 307);
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(SupabaseClient, AServiceThatNeverAnswersTimesOutOnTheClock) {
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // No holdAfter here, unlike in the refresh test: the time-out may fire, and it does so on the
    // fake clock without a real wait.
    test::FakeClock clock;
    MemorySecretStore secrets;
    SupabaseOptions options{u"http://127.0.0.1:%1"_s.arg(silent.serverPort()), u"k"_s};
    SupabaseClient client(options, secrets, clock);
    EXPECT_THROW(test::runTask(client.select(TableQuery::from(u"utils"_s))), TimeoutError);
    // One delay of exactly options.timeout shows that the limit is measured on the given clock and
    // that no second try sets another.
    EXPECT_EQ(clock.delays(), std::vector<std::chrono::milliseconds>{options.timeout});
}

TEST(SupabaseClient, OptionsComeFromTheConfiguration) {
    const auto options = SupabaseOptions::fromConfig(
        ZeltaConfig::fromText(u"SUPABASE_URL=http://h:1/\nSUPABASE_ANON_KEY=anon\n"_s));
    // The trailing slash is still there: fromConfig hands the address on as it was written.
    EXPECT_EQ(options.url, u"http://h:1/"_s);
    EXPECT_EQ(options.anonKey, u"anon"_s);
    // This text has a url but no SUPABASE_ANON_KEY, and that is enough to fail while the options
    // are read, before a client exists.
    EXPECT_THROW(SupabaseOptions::fromConfig(ZeltaConfig::fromText(u"SUPABASE_URL=x"_s)), StateError);
}

} // namespace
} // namespace kavrin
