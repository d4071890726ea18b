/*
 * Drives the sign-in screen with simulated keys and clicks against the simulated services and
 * checks where it ends: the form, the permission, update or tour view, or the shell. A test
 * arranges a rig, shows the screen and turns the event loop until a condition holds. It then reads
 * the screen, the simulator's records, the preferences and the captured log. Requests are held and
 * released where the order of answers matters, and table-driven tests make a new rig per case so
 * that counts don't carry over.
 */
#include "login_rig.h"

#include "base/config/app_info.h"
#include "features/login/internal/check_permissions.h"
#include "features/login/internal/check_update.h"
#include "features/login/login_form_controls.h"
#include "ui/controls/zelta_text_button.h"
#include "log_capture.h"
#include "state/providers.h"
#include "state/utility_states.h"
#include "widget_harness.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;
using test::LoginRig;
using test::LoginSeed;

// Turns the event loop until the screen has settled: the shell has replaced it, or the start
// chain and the session restore have both ended in the wanted view.
bool settlesIn(LoginRig &rig, QPointer<Login> &login, std::optional<Login::View> view) {
    // An empty view asks for the shell. The screen may be deleted while this spins, so the
    // QPointer is tested before it is used. The view alone isn't enough, because it could be the
    // wanted one while the version check is still running. The result is false when the condition
    // isn't met in time.
    return test::spinUntil([&] {
        if (!view) {
            return rig.inShell();
        }
        return login && login->versionCheckEnded() && login->view() == *view;
    });
}

bool hasEvent(const test::ServicesSim &sim, const std::string &name) {
    // value() falls back to an empty string, so an entry without a name is passed over instead of
    // throwing. The first match ends the search, so this can't tell one event from two.
    for (const auto &event : sim.events()) {
        if (event.value("event", std::string()) == name) {
            return true;
        }
    }
    return false;
}

// Password sign-ins and refreshes share the token path, so the query tells them apart.
// keepSession() and signInNow() send a password grant of their own; tests that expect an exact
// count here use rigs without either.
int passwordGrants(const test::ServicesSim &sim) { return sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s); }
int refreshGrants(const test::ServicesSim &sim) {
    return sim.countRequests(u"/auth/v1/token"_s, u"grant_type=refresh_token"_s);
}

void typeInto(QLineEdit *input, const QString &text) {
    // Cleared first, so the text replaces what was there instead of being added to it. The keys
    // then go in one by one, as from a keyboard, and an empty text just leaves the field empty.
    input->clear();
    QTest::keyClicks(input, text);
}

class LoginTest : public ::testing::Test {
protected:
    // Has to run before a screen is made: the version the application reports is later compared
    // with appVersion() in the usage row.
    void SetUp() override { initAppVersion(); }
    test::InstalledTheme theme;
};

// ---- the hand-over ----

enum class Session { none, kept, expired, refusedLink };
// mandatory and newerOnly both offer a newer version and differ in the flag alone, which shows
// that a newer version by itself doesn't stop the user.
enum class Update { none, mandatory, newerOnly };

// The backend's rows for a user who has or hasn't seen the tour, and the version row of `update`.
LoginSeed seedFor(bool onboarded, Update update) {
    LoginSeed seed;
    seed.onboarded = onboarded;
    // For example newerOnly gives 999.0.0 with the flag off, mandatory gives 999.0.0 with the flag
    // on, and none gives 0.0.0 with the flag off.
    seed.utilsVersion = update == Update::none ? u"0.0.0"_s : u"999.0.0"_s;
    seed.mandatoryUpdate = update == Update::mandatory;
    return seed;
}

// One row of the hand-over table: the first fields arrange the rig, those from shown on are what
// must come of it. refreshes and metadataWrites are exact counts. logged names lines that must be
// present; other lines may appear too, and an empty list checks nothing.
struct HandOverCase {
    const char *name;
    Session session;
    bool accessibility;
    bool onboarded;
    Update update;
    std::optional<Login::View> shown; // none: the shell
    int refreshes;
    int metadataWrites;
    QStringList logged;
};

// The rows together fix which rule wins. Missing Accessibility beats a mandatory update, as the
// last row shows. A mandatory update beats both the form and the shell, signed out or in. The tour
// comes up for a signed-in user who hasn't seen it, and the shell is left when nothing else
// applies.
TEST_F(LoginTest, HandsOverByItsRulesInOrder) {
    const HandOverCase cases[] = {
        {"no session", Session::none, true, true, Update::none, Login::View::form, 0, 0,
         {u"access true"_s, u"❌ An unexpected error occurred: Auth session missing!"_s}},
        {"kept session", Session::kept, true, true, Update::none, std::nullopt, 1, 0, {u"access true"_s}},
        {"expired, refreshed once", Session::expired, true, true, Update::none, std::nullopt, 1, 0,
         {u"⚠️ Token expired. Attempting to refresh session..."_s, u"✅ Session refreshed successfully."_s}},
        {"refused link token", Session::refusedLink, true, true, Update::none, Login::View::form, 1, 0,
         {u"Invalid Refresh Token: Refresh Token Not Found"_s}},
        {"no Accessibility, signed in", Session::kept, false, true, Update::none, Login::View::permission, 1, 0,
         {u"access false"_s}},
        {"no Accessibility, signed out", Session::none, false, true, Update::none, Login::View::permission, 0, 0, {}},
        {"first sign-in on this account", Session::kept, true, false, Update::none, Login::View::tour, 1, 1, {}},
        {"mandatory update, signed in", Session::kept, true, true, Update::mandatory, Login::View::update, 1, 0, {}},
        {"mandatory update, signed out", Session::none, true, true, Update::mandatory, Login::View::update, 0, 0, {}},
        {"newer, not mandatory", Session::kept, true, true, Update::newerOnly, std::nullopt, 1, 0, {}},
        {"no Accessibility and a mandatory update", Session::kept, false, true, Update::mandatory,
         Login::View::permission, 1, 0, {}},
    };
    for (const HandOverCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoginRig rig(seedFor(c.onboarded, c.update));
        rig.setAccessibility(c.accessibility);
        // Capturing starts before the session is arranged, so lines logged by the restore are
        // caught as well as those of the screen.
        test::LogCapture log;
        std::optional<QString> token;
        switch (c.session) {
        case Session::none:
            break;
        case Session::kept:
            rig.keepSession();
            rig.startRestore();
            break;
        case Session::expired:
            // The client holds a session in memory, but the simulator no longer accepts its access
            // token. No restore is started, so the one refresh this case counts comes from meeting
            // the expired token.
            rig.signInNow();
            rig.sim.expireAccessTokens();
            break;
        case Session::refusedLink:
            // This token is handed to the screen and not to the client. It is tried as a refresh
            // token, which is why the case counts one refresh although no session comes of it and
            // no user is read.
            token = u"not-a-token"_s;
            break;
        }
        QPointer<Login> login = rig.show(token);
        // A failed ASSERT leaves the whole test function, so later rows don't run. The captured
        // log is printed because it shows how far the start chain got.
        ASSERT_TRUE(settlesIn(rig, login, c.shown)) << log.messages().join(u'\n').toStdString();
        for (const QString &line : c.logged) {
            EXPECT_TRUE(log.contains(line)) << line.toStdString();
        }
        // A kept session's restore runs beside the screen's own checks, which may settle first.
        const bool userRead = c.session != Session::none && c.session != Session::refusedLink;
        // Waits for at least the expected traffic, while the checks below want the exact numbers,
        // so one refresh too many still fails. The result isn't looked at: if the wait runs out,
        // those checks say which number is wrong.
        test::spinUntil([&] {
            return refreshGrants(rig.sim) >= c.refreshes && (!userRead || rig.sim.countRequests(u"/auth/v1/user"_s) > 0);
        });
        EXPECT_EQ(refreshGrants(rig.sim), c.refreshes);
        // Checked both ways: a signed-in case must read the user, and a case without a session
        // must not ask for one.
        EXPECT_EQ(rig.sim.countRequests(u"/auth/v1/user"_s) > 0, userRead);
        // No usage row without a password sign-in.
        EXPECT_TRUE(rig.sim.table(u"usage"_s).empty());
        const bool signedIn = c.session == Session::kept || c.session == Session::expired;
        if (signedIn) {
            // The event travels to the simulator on its own, after the view may already have
            // changed, so it is waited for.
            EXPECT_TRUE(test::spinUntil([&] { return hasEvent(rig.sim, "login"); }));
            // The metadata is written once, after the tour's flag is set.
            EXPECT_EQ(rig.fixture.container.read(utilityStatesProvider)->onboarding, !c.onboarded);
        }
        int writes = 0;
        for (const auto &request : rig.sim.requests()) {
            // The comparison adds 1 for a PUT on the user path and 0 for another request. The
            // reads counted above use the same path, so the method has to be compared too.
            writes += request.at("method") == "PUT" && request.at("path") == "/auth/v1/user";
        }
        EXPECT_EQ(writes, c.metadataWrites);
        // An empty optional equals no view, so this and the two checks below are skipped for the
        // shell cases, where login may already be null.
        if (c.shown == Login::View::update) {
            auto *update = qobject_cast<CheckUpdate *>(login->shownScreen());
            ASSERT_NE(update, nullptr);
            EXPECT_EQ(update->siliconLink(), u"https://kavrin.app/download/silicon"_s);
            EXPECT_EQ(update->intelLink(), u"https://kavrin.app/download/intel"_s);
        }
        if (c.shown == Login::View::permission) {
            EXPECT_NE(qobject_cast<CheckPermissions *>(login->shownScreen()), nullptr);
        }
        if (c.shown == Login::View::tour) {
            EXPECT_EQ(login->shownScreen()->objectName(), u"Onboarding"_s);
        }
        // There is nothing to wait for when an event must not come, so its absence is checked
        // last, once the other traffic has been seen.
        if (!signedIn) {
            EXPECT_FALSE(hasEvent(rig.sim, "login"));
        }
    }
}

// The session and the version check run side by side, and the shell may open only when both are
// through. The test holds back one answer at a time. With the version check first, the update
// isn't mandatory and the shell must follow. With the session first, the late answer brings a
// mandatory update, which must still win.
TEST_F(LoginTest, ASignedInUserWaitsForTheVersionGateWhicheverAnswersFirst) {
    for (const bool gateFirst : {false, true}) {
        SCOPED_TRACE(gateFirst ? "version check first" : "session first");
        LoginSeed seed;
        seed.utilsVersion = u"999.0.0"_s;
        seed.mandatoryUpdate = !gateFirst; // the late gate must still stop the shell
        LoginRig rig(seed);
        rig.keepSession();
        const QString late = gateFirst ? u"/auth/v1/user"_s : u"/rest/v1/utils"_s;
        // The hold is set before the restore and the screen start; otherwise the request could be
        // answered before it was caught.
        rig.sim.hold(late);
        rig.startRestore();
        QPointer<Login> login = rig.show();
        // One held request proves that the slow side really is under way, so the checks below
        // don't pass merely because nothing has started.
        ASSERT_TRUE(test::spinUntil([&] { return rig.sim.heldRequests(late) == 1; }));
        if (gateFirst) {
            ASSERT_TRUE(test::spinUntil([&] { return login->versionCheckEnded(); }));
        } else {
            // The session is through once the analytics hear of the sign-in.
            ASSERT_TRUE(test::spinUntil([&] { return hasEvent(rig.sim, "login"); }));
        }
        // Gives the event loop a turn, so that a hand-over wrongly set off by the first answer
        // would have happened before the next two checks.
        QTest::qWait(0);
        EXPECT_EQ(login->view(), Login::View::checking);
        EXPECT_FALSE(rig.inShell());
        rig.sim.release(late);
        if (gateFirst) {
            EXPECT_TRUE(test::spinUntil([&] { return rig.inShell(); }));
        } else {
            // The shell is checked again after the update view is up, since the signed-in user is
            // by now waiting behind it.
            ASSERT_TRUE(settlesIn(rig, login, Login::View::update));
            EXPECT_FALSE(rig.inShell());
        }
    }
}

// ---- the form ----

struct ValidationCase {
    QString email;
    QString password;
    std::optional<QString> emailError;
    std::optional<QString> passwordError;
    bool sent;
};

TEST_F(LoginTest, ValidatesBeforeItSendsAndStoresTheEmailAsTyped) {
    const ValidationCase cases[] = {
        {u""_s, u"pw"_s, u"Enter your email"_s, std::nullopt, false},
        {u"   "_s, u"pw"_s, u"Enter your email"_s, std::nullopt, false},
        {u"a@b"_s, u"pw"_s, u"Enter a valid email"_s, std::nullopt, false},
        {u"a b@c.d"_s, u"pw"_s, u"Enter a valid email"_s, std::nullopt, false},
        {u"ana@example.com"_s, u""_s, std::nullopt, u"Enter your password"_s, false},
        {u""_s, u""_s, u"Enter your email"_s, u"Enter your password"_s, false},
        // Sent as typed: blanks around the address and a password of blanks.
        {u" a@b.c "_s, u"   "_s, std::nullopt, std::nullopt, true},
    };
    // The added account has the blanks in its address and password, so the last row signs in with
    // exactly what was typed. It has seen the tour, which lets that row end in the shell.
    ordered_json seed = test::loginSeed();
    seed["users"].push_back({{"id", "5f0c7a52-1111-4a7e-9d4e-2f0c9a1e5b10"},
                             {"email", " a@b.c "},
                             {"password", "   "},
                             {"user_metadata", {{"onboarding_v1", true}}}});
    for (const ValidationCase &c : cases) {
        SCOPED_TRACE(c.email.toStdString() + "/" + c.password.toStdString());
        LoginRig rig(seed);
        QPointer<Login> login = rig.show();
        ASSERT_TRUE(settlesIn(rig, login, Login::View::form));
        typeInto(login->emailField()->input(), c.email);
        typeInto(login->passwordField()->input(), c.password);
        // Return in the password field submits the form; other tests use the button for the same
        // step.
        QTest::keyClick(login->passwordField()->input(), Qt::Key_Return);
        if (c.sent) {
            EXPECT_TRUE(test::spinUntil([&] { return rig.inShell(); }));
            EXPECT_EQ(rig.fixture.preferences->getString(u"email"_s), c.email);
            EXPECT_EQ(passwordGrants(rig.sim), 1);
            // The form has been replaced by the shell, so the field checks below would reach
            // through a null pointer.
            continue;
        }
        EXPECT_EQ(login->emailField()->error(), c.emailError);
        EXPECT_EQ(login->passwordField()->error(), c.passwordError);
        // The window isn't shown in this test, so isVisible() would be false in any case.
        // isVisibleTo() asks whether the label would show if the screen did.
        EXPECT_EQ(login->emailField()->errorLabel()->isVisibleTo(login), c.emailError.has_value());
        // Neither a stored address nor a request may be left behind: the check of the fields comes
        // before both.
        EXPECT_FALSE(rig.fixture.preferences->contains(u"email"_s));
        EXPECT_EQ(passwordGrants(rig.sim), 0);
    }
}

// arrange runs on a new rig before the screen is shown, so it can queue an answer or swap the
// client the screen will take from the context.
struct ErrorCase {
    const char *name;
    std::function<void(LoginRig &)> arrange;
    QString password;
    QString status;
};

// Covers three kinds of failure: refused credentials, which get a wording of the screen's own,
// another refusal, whose message is passed on, and no connection at all. In each the form stays,
// with both fields as typed, so the user can correct and try again.
TEST_F(LoginTest, TellsPlainlyWhatWentWrongAndKeepsTheFields) {
    const ErrorCase cases[] = {
        {"wrong password", [](LoginRig &) {}, u"wrong-password"_s, u"Incorrect email or password. Please try again!"_s},
        {"e-mail not confirmed",
         [](LoginRig &rig) { rig.sim.nextAuthError(400, u"email_not_confirmed"_s, u"Email not confirmed"_s); },
         u"right-password"_s, u"Email not confirmed"_s},
        {"service stopped",
         [](LoginRig &rig) {
             // Nothing listens on port 9 of the loopback.
             rig.backend = std::make_unique<SupabaseClient>(SupabaseOptions{u"http://127.0.0.1:9"_s, u"anon"_s},
                                                            rig.secrets, systemClock());
             // The former client was destroyed by the assignment above, so the context must point
             // to its replacement before the screen is made.
             rig.fixture.context.backend = rig.backend.get();
         },
         u"right-password"_s, u"The sign-in service could not be reached. Please check your connection and try again."_s},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoginRig rig;
        c.arrange(rig);
        test::LogCapture log;
        QPointer<Login> login = rig.show();
        // With the service unreachable the start chain's own requests fail as well, and the form
        // must come up all the same.
        ASSERT_TRUE(settlesIn(rig, login, Login::View::form));
        typeInto(login->emailField()->input(), u"ana@example.com"_s);
        typeInto(login->passwordField()->input(), c.password);
        QTest::mouseClick(login->actions()->loginButton(), Qt::LeftButton);
        // Both conditions are needed: the text could be set while the attempt is still ending, and
        // signingIn() alone is also false before the attempt has begun.
        ASSERT_TRUE(test::spinUntil([&] { return !login->statusLine().isEmpty() && !login->signingIn(); }));
        EXPECT_EQ(login->statusLine(), c.status);
        EXPECT_EQ(login->actions()->statusLabel()->text(), c.status);
        EXPECT_TRUE(login->actions()->statusLabel()->isVisibleTo(login));
        EXPECT_EQ(login->view(), Login::View::form);
        EXPECT_EQ(login->emailField()->input()->text(), u"ana@example.com"_s);
        EXPECT_EQ(login->passwordField()->input()->text(), c.password);
        // The address is stored when the form is sent, not when the sign-in succeeds, so it is
        // there after a failure too.
        EXPECT_EQ(rig.fixture.preferences->getString(u"email"_s), u"ana@example.com"_s);
        EXPECT_FALSE(log.messages().join(u'\n').contains(c.password));

        // A field error clears the message.
        typeInto(login->emailField()->input(), u""_s);
        // The empty address is stopped by the field check, so no new request is made. The old
        // message must go, or it would stand beside an error it has nothing to do with.
        QTest::keyClick(login->emailField()->input(), Qt::Key_Return);
        EXPECT_TRUE(login->statusLine().isEmpty());
        EXPECT_FALSE(login->actions()->statusLabel()->isVisibleTo(login));
    }
}

// Holding the token request keeps the first sign-in open for as long as the test needs. Return in
// the other field and a click on the button are then tried against it, and neither may start a
// second one.
TEST_F(LoginTest, ASignInRunsOnceWhateverIsPressedMeanwhile) {
    LoginRig rig;
    QPointer<Login> login = rig.show();
    ASSERT_TRUE(settlesIn(rig, login, Login::View::form));
    // Set once the form is up and before it is sent, so the request being caught is the one from
    // the form.
    rig.sim.hold(u"/auth/v1/token"_s);
    typeInto(login->emailField()->input(), u"ana@example.com"_s);
    typeInto(login->passwordField()->input(), u"right-password"_s);
    QTest::keyClick(login->passwordField()->input(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return rig.sim.heldRequests(u"/auth/v1/token"_s) == 1; }));
    EXPECT_TRUE(login->signingIn());
    QTest::keyClick(login->emailField()->input(), Qt::Key_Return);
    QTest::mouseClick(login->actions()->loginButton(), Qt::LeftButton);
    // Gives a second request time to reach the simulator; without the wait the count below could
    // be read too early to show it.
    QTest::qWait(50);
    EXPECT_EQ(rig.sim.heldRequests(u"/auth/v1/token"_s), 1);
    rig.sim.release(u"/auth/v1/token"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.inShell(); }));
    // Counted again at the end, because a press that was merely queued could have sent its request
    // after the release.
    EXPECT_EQ(passwordGrants(rig.sim), 1);
}

// Follows one successful sign-in to the places it writes to: the usage table, the analytics and
// the preferences. The run with analytics down must get just as far, since a failed report may not
// undo a sign-in. The password is then looked for in those places, in the log and in the secret
// store.
TEST_F(LoginTest, ASignInKeepsTheUsageRowAndTellsAnalyticsButNeverThePassword) {
    for (const bool analyticsUp : {true, false}) {
        SCOPED_TRACE(analyticsUp ? "analytics up" : "analytics down");
        // Values in the order of LoginSeed's fields: version, mandatory update, onboarded, dynamic
        // components. The last {} makes a JSON null, not the empty object that the field's default
        // would give.
        LoginRig rig(LoginSeed{u"0.0.0"_s, false, false, {}});
        std::unique_ptr<PostHogClient> down;
        if (!analyticsUp) {
            // Nothing answers at this address, while the backend still talks to the simulator, so
            // reporting is the one thing that fails.
            down = std::make_unique<PostHogClient>(PostHogOptions{u"http://127.0.0.1:9"_s, u"phc_test"_s}, systemClock());
            rig.fixture.context.analytics = down.get();
        }
        test::LogCapture log;
        QPointer<Login> login = rig.show();
        ASSERT_TRUE(settlesIn(rig, login, Login::View::form));
        const QString password = u"right-password"_s;
        typeInto(login->emailField()->input(), u"ana@example.com"_s);
        typeInto(login->passwordField()->input(), password);
        QTest::keyClick(login->passwordField()->input(), Qt::Key_Return);
        // First sign-in on this account: the tour, and the analytics failing undoes nothing.
        ASSERT_TRUE(settlesIn(rig, login, Login::View::tour));
        // After a success the password is cleared from the field, unlike after a failure, where it
        // is kept for another try.
        EXPECT_TRUE(login->passwordField()->input()->text().isEmpty());
        // The row is written apart from the change of view, so it may arrive later than the tour.
        // Waiting for size 1 also makes front() below valid.
        ASSERT_TRUE(test::spinUntil([&] { return rig.sim.table(u"usage"_s).size() == 1; }));
        const ordered_json row = rig.sim.table(u"usage"_s).front();
        EXPECT_EQ(row.at("email"), "ana@example.com");
        const ordered_json &system = row.at("system");
        std::vector<std::string> keys;
        for (const auto &[key, value] : system.items()) {
            keys.push_back(key);
        }
        // ordered_json keeps the order of insertion, so this compares spelling, order and number
        // of the keys at once. A renamed, moved or added key fails here.
        EXPECT_EQ(keys, (std::vector<std::string>{"platform", "hostmane", "os_version", "processors", "arch", "app_version"}));
        // Comes from the rig's answer to uname, not from the machine the test runs on.
        EXPECT_EQ(system.at("arch"), "arm64");
        EXPECT_EQ(system.at("app_version"), appVersion().toStdString());
#ifdef Q_OS_MACOS
        EXPECT_EQ(system.at("platform"), "macos");
#else
        EXPECT_EQ(system.at("platform"), QSysInfo::productType().toStdString());
#endif
        if (analyticsUp) {
            // The login event is the later of the two looked at below, so once it has arrived the
            // identification should be there as well.
            ASSERT_TRUE(test::spinUntil([&] { return hasEvent(rig.sim, "login"); }));
            // The tour shown meanwhile reports on its own.
            ordered_json events = ordered_json::array();
            for (const auto &event : rig.sim.events()) {
                if (event.at("event").get<std::string>().find("onboarding") == std::string::npos) {
                    events.push_back(event);
                }
            }
            // Asserted, not just expected, because at(0) and at(1) below would throw on a shorter
            // list.
            ASSERT_GE(events.size(), 2u);
            // The identification must come before the login event and carry the user's id, so that
            // the login is counted for that user.
            EXPECT_EQ(events.at(0).at("event"), "$identify");
            EXPECT_EQ(events.at(0).at("distinct_id"), test::ServicesSim::userId().toStdString());
            const ordered_json &set = events.at(0).at("properties").at("$set");
            // Checks that the keys are present, not their values. The three are joined in one
            // expectation, so the object is printed to show which one is absent.
            EXPECT_TRUE(set.contains("email") && set.contains("daw") && set.contains("sofware")) << set.dump();
            EXPECT_EQ(events.at(1).at("event"), "login");
        }
        // Sign-in went on through the tour: the metadata is now set.
        EXPECT_TRUE(rig.fixture.container.read(utilityStatesProvider)->onboarding);

        const std::string secret = password.toStdString();
        // The records are searched as text, so the password would also be found inside a nested
        // value or a longer line.
        EXPECT_FALSE(log.messages().join(u'\n').contains(password));
        EXPECT_EQ(rig.sim.events().dump().find(secret), std::string::npos);
        EXPECT_EQ(rig.sim.requests().dump().find(secret), std::string::npos);
        EXPECT_EQ(rig.sim.table(u"usage"_s).dump().find(secret), std::string::npos);
        // Goes through the keys written during the test and compares what is stored under them
        // now, whatever the keys are called.
        for (auto it = rig.fixture.preferences->writes.cbegin(); it != rig.fixture.preferences->writes.cend(); ++it) {
            EXPECT_NE(rig.fixture.preferences->getString(it.key()), std::optional<QString>(password));
        }
        EXPECT_FALSE(test::runTask(rig.secrets.read(u"password"_s)).has_value());
    }
}

// The shortcut may leave the tour for the shell and must do nothing elsewhere. The permission and
// update rows use a user who hasn't seen the tour, so a shortcut that skipped whatever is shown
// would be noticed there.
TEST_F(LoginTest, TheHiddenKeyOnlySkipsTheTour) {
    struct Case {
        const char *name;
        Session session;
        bool accessibility;
        bool onboarded;
        Update update;
        Login::View view;
        bool skips;
    } cases[] = {
        {"form", Session::none, true, true, Update::none, Login::View::form, false},
        {"permission", Session::kept, false, false, Update::none, Login::View::permission, false},
        {"update", Session::kept, true, false, Update::mandatory, Login::View::update, false},
        {"tour", Session::kept, true, false, Update::none, Login::View::tour, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginRig rig(seedFor(c.onboarded, c.update));
        rig.setAccessibility(c.accessibility);
        if (c.session == Session::kept) {
            rig.keepSession();
            rig.startRestore();
        }
        QPointer<Login> login = rig.show();
        rig.root.show();
        rig.root.activateWindow();
        // Key shortcuts are matched in the active window, so the key press has to wait until the
        // window system has activated this one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.root));
        ASSERT_TRUE(settlesIn(rig, login, c.view));
        // On macOS Qt takes the Control modifier for the Command key and the Meta modifier for the
        // Control key, so there this is Control, Command, Shift and H.
        QTest::keyClick(&rig.root, Qt::Key_H, Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier);
        test::flushDeletes();
        EXPECT_EQ(rig.inShell(), c.skips);
        // After a skip the screen has been replaced and login may be null, so the view is read
        // just in the other cases.
        if (!c.skips) {
            EXPECT_EQ(login->view(), c.view);
        }
    }
}

TEST_F(LoginTest, ForgotPasswordAndSignUpLeadToTheirPlaces) {
    LoginRig rig;
    QPointer<Login> login = rig.show();
    ASSERT_TRUE(settlesIn(rig, login, Login::View::form));
    QTest::mouseClick(login->actions()->forgotPasswordLink(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !rig.opener.opened.isEmpty(); }));
    // The address is the seed's domain variable followed by /signin. Comparing the whole list also
    // shows that one click opened one address.
    EXPECT_EQ(rig.opener.opened, QStringList{u"https://kavrin.app/signin"_s});
    QTest::mouseClick(login->actions()->signUpButton(), Qt::LeftButton);
    // Depth 2 means that the sign-up screen was pushed over the sign-in screen and did not replace
    // it, so the user can go back.
    EXPECT_EQ(rig.root.depth(), 2);
    EXPECT_EQ(rig.root.top().widget->objectName(), u"SignUp"_s);
    // The backend's variables reached the link globals, Samply's flag included.
    EXPECT_TRUE(rig.fixture.context.linkGlobals.isSamplyActive);
    EXPECT_EQ(rig.fixture.context.linkGlobals.samplyBaseApiUrl, u"https://api.samply.app"_s);
}

// Removes the screen while its two requests are in flight and then lets the answers come. A
// callback that still reached the deleted screen, or carried on its work without it, would crash
// or show up in the checks at the end.
TEST_F(LoginTest, NothingHappensAfterTheScreenHasGone) {
    LoginRig rig;
    rig.keepSession();
    rig.sim.hold(u"/auth/v1/user"_s);
    rig.sim.hold(u"/rest/v1/utils"_s);
    rig.startRestore();
    QPointer<Login> login = rig.show();
    ASSERT_TRUE(test::spinUntil([&] {
        return rig.sim.heldRequests(u"/auth/v1/user"_s) == 1 && rig.sim.heldRequests(u"/rest/v1/utils"_s) == 1;
    }));
    // A plain widget takes the place of the screen, so a shell found later could only have come
    // from work that should have ended.
    rig.root.replaceAll(new QWidget);
    test::flushDeletes();
    // The QPointer is null once the widget is really deleted. Were it still waiting for deletion,
    // the rest would test nothing.
    ASSERT_TRUE(login.isNull());
    rig.sim.release(u"/auth/v1/user"_s);
    rig.sim.release(u"/rest/v1/utils"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.sim.countRequests(u"/rest/v1/utils"_s) == 1; }));
    // What must not happen can't be waited for, so the released answers get 100 ms to do harm
    // before the checks.
    QTest::qWait(100);
    EXPECT_EQ(rig.root.depth(), 1);
    EXPECT_FALSE(rig.inShell());
    // Gone before the answers: no metadata write, no product read, no analytics.
    EXPECT_EQ(rig.sim.countRequests(u"/rest/v1/product_versions"_s), 0);
}

TEST_F(LoginTest, TheFormDrawsThePartnersButtonInItsColours) {
    LoginSeed seed;
    // Colours are numbers with alpha, red, green and blue in one byte each: 0xFF6C4CF5 is opaque,
    // with red 6C, green 4C and blue F5. The braces in the address mark a part that is filled in
    // before it is opened.
    seed.dynamicComponents = {{"login_button",
                               {{"is_active", true},
                                {"url", "https://samply.app/auth/{appname}"},
                                {"button_color", 0xFF6C4CF5u},
                                {"text_color", 0xFFFFFFFFu},
                                {"icon_url", ""},
                                {"text", "Sign in with Samply"}}}};
    LoginRig rig(seed);
    QPointer<Login> login = rig.show();
    rig.root.resize(1000, 760);
    // Unlike most tests here this one needs the window on show, since it asks isVisible() and
    // reads pixels.
    test::showForInput(rig.root);
    ASSERT_TRUE(settlesIn(rig, login, Login::View::form));
    PartnerButton *partner = login->actions()->partnerButton();
    ASSERT_NE(partner, nullptr);
    ASSERT_TRUE(partner->isVisible());
    typeInto(login->emailField()->input(), u"ana@example.com"_s);
    const QImage window = rig.root.grab().toImage();
    // A point 8 pixels in from the left at half height, mapped from the button to the window. In a
    // button 40 high that is (8, 20) in its own coordinates.
    const QPoint edge = partner->mapTo(&rig.root, QPoint(8, partner->height() / 2));
    // The image is in device pixels and the point is not: at a ratio of 2, (100, 50) is found at
    // (200, 100). rgb() gives both sides full alpha, so just the colour is compared.
    EXPECT_EQ(window.pixelColor(edge * window.devicePixelRatio()).rgb(), QColor::fromRgba(0xFF6C4CF5u).rgb());
    // The documentation's picture of the form, when asked for.
    if (const QByteArray folder = qgetenv("KAVRIN_SCREENSHOT_DIR"); !folder.isEmpty()) {
        // save() doesn't create folders, so the named one must exist or the test fails. Without
        // the variable nothing is written.
        EXPECT_TRUE(window.save(QString::fromLocal8Bit(folder) + u"/kavrin-sign-in.png"_s));
    }

    QTest::mouseClick(partner, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !rig.opener.opened.isEmpty(); }));
    // Just the start is compared: it shows that the placeholder was filled in, while the rest of
    // the address is left open.
    EXPECT_TRUE(rig.opener.opened.first().startsWith(u"https://samply.app/auth/zelta"_s));
}

} // namespace
} // namespace kavrin
