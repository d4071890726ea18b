/*
 * Tests the sign-up form by sending key and mouse events to a shown window and then checking what
 * leaves the form: the address handed to the URL opener, the stored preferences, the log lines,
 * the uncaught errors and the page on top of the navigator. A fake opener records addresses and
 * can fail or stall on the manual clock, which lets tests act while a launch is pending. Forms are
 * pushed over a plain widget, so depth 1 means back at the bottom and depth 2 means one page above
 * it. The verification screen's timed return and the partner button, which runs on its own rig,
 * are covered too.
 */
#include "../../ui/shell/shell_fixture.h"
#include "base/async/detached.h"
#include "features/login/internal/sign_up.h"
#include "features/login/internal/verification_screen.h"
#include "features/login/login.h"
#include "features/login/login_form_controls.h"
#include "log_capture.h"
#include "login_rig.h"
#include "platform/url_opener.h"
#include "run_task.h"
#include "screenshot.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

// Records each address exactly as it leaves for the browser.
class EncodedUrlOpener final : public UrlOpener {
public:
    QCoro::Task<bool> openUrl(QUrl url) override {
        // Recorded before the wait and whatever the answer, so a test can read the address while
        // the launch is still pending or after it has failed.
        opened << url.toString(QUrl::FullyEncoded);
        if (slowOn != nullptr) {
            // The task stays suspended here until the test advances the clock by a second.
            co_await slowOn->delay(1s);
        }
        co_return answer;
    }
    QStringList opened;
    // What the launch reports; false plays a browser that could not open the address.
    bool answer = true;
    // The browser takes a second on this clock.
    Clock *slowOn = nullptr;
};

// The sign-in screen's place taken by a stand-in, the sign-up form pushed over it.
class SignUpTest : public ::testing::Test, public test::ShellFixture {
protected:
    SignUpTest() {
        // Set before any form exists, because each form takes its needs from this context.
        context.urlOpener = &opener;
        // The handler captures this fixture, so the earlier one is kept and put back in the
        // destructor.
        previous = setUncaughtErrorHandler([this](const QString &text, const QString &) { uncaught << text; });
        // The page a form returns to; without it the form would be alone on the navigator and its
        // sign-in button would take the other path.
        root.push(new QWidget);
        root.resize(900, 760);
        test::showForInput(root);
    }
    ~SignUpTest() override { setUncaughtErrorHandler(previous); }

    // The returned pointer dangles once the form is popped and its deletion flushed, so tests that
    // outlive their form hold it in a QPointer instead.
    SignUp *push(ordered_json components = ordered_json::object()) {
        auto *form = new SignUp(loginNeeds(context), std::move(components));
        root.push(form);
        return form;
    }

    // Key by key; a letter beyond ASCII comes as the text of a key the test library can't name.
    static void type(LoginTextField *field, const QString &text) {
        // Keys add to what is there, so an earlier value has to go first.
        field->input()->clear();
        for (const QChar c : text) {
            // keyClick takes a plain char, which can't carry a letter such as ë (235), so anything
            // from 128 up goes as event text.
            if (c.unicode() < 128) {
                QTest::keyClick(field->input(), char(c.unicode()));
            } else {
                QTest::sendKeyEvent(QTest::Click, field->input(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    void fill(SignUp *form, const QString &first, const QString &last, const QString &email, const QString &password) {
        type(form->firstNameField(), first);
        type(form->lastNameField(), last);
        type(form->emailField(), email);
        type(form->passwordField(), password);
    }

    // A message counts only while the field shows it; nullopt then compares equal to a case that
    // expects no error.
    static std::optional<QString> errorOf(LoginTextField *field) {
        return field->showsError() ? field->error() : std::nullopt;
    }

    test::InstalledTheme theme;
    EncodedUrlOpener opener;
    QStringList uncaught;
    UncaughtErrorHandler previous;
    // Declared last and so destroyed first, while the opener and the theme its pages may use are
    // still there.
    Navigator root{&context.navigatorKey};
};

// One click has to report all the faulty fields together, not just the first. Names and e-mail
// made only of blanks count as empty, while a password of one blank is accepted. An e-mail needs a
// single at sign and a dot after it.
TEST_F(SignUpTest, RefusesAFormWithTheErrorsOfEveryField) {
    const struct {
        const char *name;
        QString first, last, email, password;
        std::optional<QString> firstError, lastError, emailError, passwordError;
    } cases[] = {
        {"all empty", {}, {}, {}, {}, u"Enter your first name"_s, u"Enter your last name"_s, u"Enter your email"_s,
         u"Enter your password"_s},
        {"blanks only", u"  "_s, u"    "_s, u"   "_s, u" "_s, u"Enter your first name"_s, u"Enter your last name"_s,
         u"Enter your email"_s, std::nullopt},
        {"no dot after the at sign", u"Ana"_s, u"Lima"_s, u"ana@example"_s, u"x"_s, {}, {}, u"Enter a valid email"_s, {}},
        {"two at signs", u"Ana"_s, u"Lima"_s, u"ana@@example.com"_s, u"x"_s, {}, {}, u"Enter a valid email"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SignUp *form = push();
        fill(form, c.first, c.last, c.email, c.password);
        QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
        // One turn of the event loop, so that work queued by the click has run before the checks
        // that nothing happened.
        QTest::qWait(0);
        EXPECT_EQ(errorOf(form->firstNameField()), c.firstError);
        EXPECT_EQ(errorOf(form->lastNameField()), c.lastError);
        EXPECT_EQ(errorOf(form->emailField()), c.emailError);
        EXPECT_EQ(errorOf(form->passwordField()), c.passwordError);
        EXPECT_TRUE(opener.opened.isEmpty());
        EXPECT_TRUE(preferences->writes.isEmpty());
        EXPECT_EQ(root.top().widget, form);
        if (std::string_view(c.name) == "all empty") {
            test::saveScreenshot(root, u"kavrin-sign-up.png"_s);
        }
        // Back to the bottom widget, so each case starts from the same depth; the flush carries
        // out the deferred deletion.
        root.pop();
        test::flushDeletes();
    }
}

// A full send: the address is opened once, the e-mail is stored, the log says so and the
// verification screen takes over. The password and the newsletter box never show up in the
// expected query.
TEST_F(SignUpTest, SendsTheValuesAsTypedAndEncodedWholeThenAsksForVerification) {
    const struct {
        const char *name;
        QString first, last, email;
        bool newsletter;
        // Expected in fully encoded form. An & left bare in "A&B" would end the value early, so it
        // must arrive as A%26B; a bare + may be read as a blank, so it becomes %2B; ë is sent as
        // its two UTF-8 bytes, %C3%AB.
        QString query;
    } cases[] = {
        {"plain", u"Ana"_s, u"Lima"_s, u"ana@example.com"_s, false,
         u"appName=zelta&firstName=Ana&lastName=Lima&email=ana%40example.com"_s},
        {"the newsletter box changes nothing", u"Ana"_s, u"Lima"_s, u"ana@example.com"_s, true,
         u"appName=zelta&firstName=Ana&lastName=Lima&email=ana%40example.com"_s},
        {"blanks kept", u" Ana Maria "_s, u"da Lima"_s, u" ana@example.com"_s, false,
         u"appName=zelta&firstName=%20Ana%20Maria%20&lastName=da%20Lima&email=%20ana%40example.com"_s},
        {"reserved characters", u"A&B"_s, u"C=D#E"_s, u"ana+tag@example.com"_s, false,
         u"appName=zelta&firstName=A%26B&lastName=C%3DD%23E&email=ana%2Btag%40example.com"_s},
        {"accents", u"Zoë"_s, u"Müller-Ñúñez"_s, u"zoe@exämple.com"_s, false,
         u"appName=zelta&firstName=Zo%C3%AB&lastName=M%C3%BCller-%C3%91%C3%BA%C3%B1ez&email=zoe%40ex%C3%A4mple.com"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is compared whole below, so addresses from earlier cases must not linger.
        opener.opened.clear();
        test::LogCapture log;
        // Success deletes the form, and this pointer turning null is the sign the test waits for.
        QPointer<SignUp> form = push();
        fill(form, c.first, c.last, c.email, u"pw"_s);
        if (c.newsletter) {
            QTest::mouseClick(form->newsletterBox(), Qt::LeftButton);
            EXPECT_TRUE(form->newsletterBox()->value());
        }
        QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return form.isNull(); }));
        EXPECT_EQ(opener.opened, QStringList{u"https://kavrin.app/auth/app?"_s + c.query});
        EXPECT_EQ(preferences->getString(u"email"_s), c.email);
        EXPECT_TRUE(log.contains(u"registered"_s));
        // Every log line also goes to analytics: the address is in none, plain or encoded.
        const QString address = c.email.trimmed();
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(address));
        for (const QString &line : log.messages()) {
            EXPECT_FALSE(line.contains(address) || line.contains(encoded)) << line.toStdString();
        }
        // The verification screen replaced the form; stacked on top of it, the depth would be 3.
        EXPECT_EQ(root.depth(), 2);
        EXPECT_NE(qobject_cast<VerificatonScreen *>(root.top().widget), nullptr);
        if (std::string_view(c.name) == "plain") {
            test::saveScreenshot(root, u"kavrin-verification.png"_s);
        }
        root.pop();
        test::flushDeletes();
    }
    EXPECT_TRUE(uncaught.filter(u"Could not launch"_s).isEmpty()) << uncaught.join(u'\n').toStdString();
}

TEST_F(SignUpTest, BuildsTheAddressOnlyOnAPlainHostOfThisInstallation) {
    EXPECT_EQ(signUpAddress(u"www.kavrin.app"_s, u"a"_s, u"b"_s, u"c@d.e"_s).toString(QUrl::FullyEncoded),
              u"https://www.kavrin.app/auth/app?appName=zelta&firstName=a&lastName=b&email=c%40d.e"_s);
    for (const QString &host : {u""_s, u"evil.example"_s, u"kavrin.app.evil.example"_s, u"kavrin.app/phish?x="_s,
                                u"evil.example@kavrin.app"_s, u"evil.example#kavrin.app"_s, u"https://kavrin.app"_s}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_THROW(signUpAddress(host, u"a"_s, u"b"_s, u"c@d.e"_s), Failure);
    }
}

TEST_F(SignUpTest, ABrowserThatCannotOpenLeavesTheForm) {
    opener.answer = false;
    test::LogCapture log;
    SignUp *form = push();
    fill(form, u"Ana"_s, u"Lima"_s, u"ana@example.com"_s, u"pw"_s);
    QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
    // The failure arrives through the uncaught-error handler, not from the click, so it is waited
    // for.
    ASSERT_TRUE(test::spinUntil([&] { return !uncaught.filter(u"Could not launch"_s).isEmpty(); }));
    EXPECT_TRUE(uncaught.filter(u"Could not launch"_s).front().startsWith(
        u"Could not launch https://kavrin.app/auth/app?appName=zelta"_s));
    EXPECT_FALSE(log.contains(u"registered"_s));
    EXPECT_EQ(root.top().widget, form);
    // The form still sends once the browser is back.
    opener.answer = true;
    QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
    EXPECT_TRUE(test::spinUntil([&] { return qobject_cast<VerificatonScreen *>(root.top().widget) != nullptr; }));
}

// Leaves the form while openUrl is suspended, then lets the launch succeed: the resumed work must
// neither touch the deleted form nor push a screen.
TEST_F(SignUpTest, AFormGoneWhileTheBrowserOpensShowsNothing) {
    opener.slowOn = &clock;
    QPointer<SignUp> form = push();
    fill(form, u"Ana"_s, u"Lima"_s, u"ana@example.com"_s, u"pw"_s);
    QTest::mouseClick(form->signUpButton(), Qt::LeftButton);
    // Proves the launch has started and is waiting; otherwise the rest would test nothing.
    ASSERT_EQ(opener.opened.size(), 1);
    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    test::flushDeletes();
    ASSERT_TRUE(form.isNull());
    // Ends the opener's delay, so the launch reports success to a form that no longer exists.
    clock.advance(1s);
    QTest::qWait(0);
    test::flushDeletes();
    EXPECT_EQ(root.depth(), 1);
    EXPECT_EQ(qobject_cast<VerificatonScreen *>(root.top().widget), nullptr);
}

// Enter saves one value and neither sends the form nor leaves it.
TEST_F(SignUpTest, EnterInAFieldOnlyStoresItsValue) {
    const struct {
        const char *field;
        QString key;
        QString value;
    } cases[] = {
        {"first name", u"first_name"_s, u"Ana"_s},
        {"last name", u"last_name"_s, u"Lima"_s},
        {"email", u"email"_s, u"ana@example.com"_s},
        // The password's Enter stores the e-mail, never the password.
        {"password", u"email"_s, u"ana@example.com"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // Cleared before the typing, so the single key expected below also shows that typing alone
        // stores nothing.
        preferences->writes.clear();
        SignUp *form = push();
        fill(form, u"Ana"_s, u"Lima"_s, u"ana@example.com"_s, u"secret-pw"_s);
        // The cast gives the branches one pointer type; the password is the fall-through case.
        LoginTextField *field = std::string_view(c.field) == "first name"  ? form->firstNameField()
                                : std::string_view(c.field) == "last name" ? form->lastNameField()
                                : std::string_view(c.field) == "email"     ? static_cast<LoginTextField *>(form->emailField())
                                                                           : form->passwordField();
        QTest::keyClick(field->input(), Qt::Key_Return);
        QTest::qWait(0);
        EXPECT_EQ(preferences->writes.keys(), QStringList{c.key});
        EXPECT_EQ(preferences->getString(c.key), c.value);
        EXPECT_TRUE(opener.opened.isEmpty());
        EXPECT_EQ(root.top().widget, form);
        EXPECT_FALSE(form->firstNameField()->showsError());
        root.pop();
        test::flushDeletes();
    }
}

TEST_F(SignUpTest, SignInGoesBackToTheScreenBelowOrToANewSignIn) {
    SignUp *form = push();
    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    test::flushDeletes();
    EXPECT_EQ(root.depth(), 1);

    // Alone on the navigator: a new sign-in screen takes its place.
    QPointer<SignUp> alone = new SignUp(loginNeeds(context), ordered_json::object());
    // Removes the pages below, so there is nothing to go back to.
    root.replaceAll(alone);
    test::flushDeletes();
    QTest::mouseClick(alone->signInButton(), Qt::LeftButton);
    test::flushDeletes();
    EXPECT_TRUE(alone.isNull());
    EXPECT_EQ(root.depth(), 1);
    EXPECT_NE(qobject_cast<Login *>(root.top().widget), nullptr);
}

TEST_F(SignUpTest, TheVerificationScreenReturnsAfterThirtySecondsUnlessGone) {
    // What lies under the screen when its time is up: a page to return to, no page at all, or a
    // page while the screen itself has already been closed.
    enum class Below { signIn, nothing, gone };
    for (const Below below : {Below::signIn, Below::nothing, Below::gone}) {
        SCOPED_TRACE(int(below));
        QWidget *first = new QWidget;
        root.replaceAll(first);
        QPointer<VerificatonScreen> screen = new VerificatonScreen(loginNeeds(context));
        if (below == Below::nothing) {
            root.replaceAll(screen);
        } else {
            root.push(screen);
        }
        test::flushDeletes();
        // One millisecond short of thirty seconds, where the screen must still be in front.
        clock.advance(29'999ms);
        EXPECT_EQ(root.top().widget, screen);
        if (below == Below::gone) {
            // Closed by hand before the time is up; the last millisecond must then leave the page
            // below alone.
            root.pop();
            test::flushDeletes();
            ASSERT_TRUE(screen.isNull());
        }
        // Reaches exactly 30,000 ms, the moment the screen leaves.
        clock.advance(1ms);
        test::flushDeletes();
        EXPECT_EQ(root.depth(), 1);
        EXPECT_TRUE(screen.isNull());
        if (below == Below::nothing) {
            EXPECT_NE(qobject_cast<Login *>(root.top().widget), nullptr);
        } else {
            EXPECT_EQ(root.top().widget, first);
        }
    }
}

TEST(SignUpPartner, OffersThePartnersSignInUnderItsOwnLabel) {
    test::InstalledTheme theme;
    const ordered_json active = {{"login_button",
                                  {{"is_active", true},
                                   {"url", "https://samply.app/auth/{appname}"},
                                   {"button_color", 0xFF000000u},
                                   {"text_color", 0xFFFFFFFFu},
                                   {"icon_url", ""},
                                   {"text", "Sign in with Samply"}}}};
    // Differs from the active row in this flag alone, so the flag decides whether the button
    // appears.
    ordered_json inactive = active;
    inactive["login_button"]["is_active"] = false;
    // handedOver is what the form is built with, backend is what it loads afterwards. Where they
    // differ, shown follows the backend.
    const struct {
        const char *name;
        ordered_json handedOver;
        ordered_json backend;
        bool shown;
    } cases[] = {
        {"active", active, active, true},
        {"inactive", inactive, inactive, false},
        {"turned on by the backend's row", ordered_json::object(), active, true},
        {"turned off by the backend's row", active, inactive, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LoginSeed seed;
        seed.dynamicComponents = c.backend;
        test::LoginRig rig(seed);
        rig.processes.onContaining(u"osascript"_s, u"UI elements enabled"_s).result = {0, u"true\n"_s, {}};
        auto *form = new SignUp(loginNeeds(rig.fixture.context), c.handedOver);
        rig.root.push(form);
        // Until the backend's row has arrived the form may still reflect what it was handed, so
        // the button is checked only after this.
        ASSERT_TRUE(test::spinUntil([&] { return form->dynamicComponents() == c.backend; }));
        ASSERT_EQ(form->partnerButton() != nullptr, c.shown);
        if (c.shown) {
            // The button carries the form's own wording, not the "text" of the row.
            EXPECT_EQ(form->partnerButton()->text(), u"Sign Up with Google"_s);
            QTest::mouseClick(form->partnerButton(), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return !rig.opener.opened.isEmpty(); }));
            // The {appname} placeholder in the row's address has been filled in with zelta.
            EXPECT_EQ(rig.opener.opened, QStringList{u"https://samply.app/auth/zelta"_s});
        }
    }
}

} // namespace
} // namespace kavrin
