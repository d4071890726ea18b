/*
 * Runs the rules behind the sign-in screen directly: which screen is due, what a submitted form
 * leads to, and that pending work stops with the model. The rig supplies the services and the
 * model is made from the same needs the widget would get. A model is created, started and given
 * time to finish its start chain before a form is submitted to it. Results are read from its state
 * and from the simulator's records.
 */
#include "login_rig.h"

#include "base/config/app_info.h"
#include "features/login/internal/sign_in_model.h"
#include "log_capture.h"
#include "widget_harness.h"

#include <QTest>

#include <gtest/gtest.h>

// The sign-in flow on its own: no widget is made, only the model over the backend stand-in.
namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::LoginRig;
using test::LoginSeed;
using Screen = SignInModel::Screen;

class SignInModelTest : public ::testing::Test {
protected:
    void SetUp() override { initAppVersion(); }

    // The model of `rig`, started, once its start chain has ended on a screen other than checking.
    std::shared_ptr<SignInModel> settled(LoginRig &rig) {
        // Scripted before start(), since the start chain asks for the Accessibility answer.
        rig.answerProbes();
        auto model = SignInModel::create(loginNeeds(rig.fixture.context));
        model->start();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the model. A timeout is therefore reported, and the caller goes on with a model
        // that hasn't settled.
        EXPECT_TRUE(test::spinUntil([&] { return model->versionCheckEnded() && model->screen() != Screen::checking; }));
        return model;
    }
};

// The last two rows show the order: missing Accessibility wins although a mandatory update is
// waiting, and the update wins over the form. handOver is the model's word for the shell, which it
// doesn't open itself.
TEST_F(SignInModelTest, SaysWhichScreenIsDueByItsRulesInOrder) {
    struct Case {
        const char *name;
        bool keptSession;
        bool accessibility;
        LoginSeed seed;
        Screen due;
    };
    const LoginSeed plain;
    LoginSeed notOnboarded;
    notOnboarded.onboarded = false;
    LoginSeed mandatory;
    // Both settings are needed for the update screen: a newer version and the mandatory flag.
    mandatory.utilsVersion = u"999.0.0"_s;
    mandatory.mandatoryUpdate = true;
    const Case cases[] = {
        {"signed out", false, true, plain, Screen::form},
        {"signed in", true, true, plain, Screen::handOver},
        {"signed in, first time on this account", true, true, notOnboarded, Screen::tour},
        {"no Accessibility comes before all", true, false, mandatory, Screen::permission},
        {"a mandatory update comes before the form", false, true, mandatory, Screen::update},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginRig rig(c.seed);
        rig.setAccessibility(c.accessibility);
        if (c.keptSession) {
            // The session is stored and its restore begun before the model exists, as at start-up,
            // so the model has to notice a sign-in that finishes at any point.
            rig.keepSession();
            rig.startRestore();
        }
        auto model = settled(rig);
        // A kept session may settle after the start chain.
        EXPECT_TRUE(test::spinUntil([&] { return model->screen() == c.due; }));
        if (c.due == Screen::update) {
            EXPECT_EQ(model->siliconLink(), u"https://kavrin.app/download/silicon"_s);
            EXPECT_EQ(model->intelLink(), u"https://kavrin.app/download/intel"_s);
        }
    }
}

// Two rows stop at the field checks and two are sent. Whether a row was sent is derived from its
// expected errors, and the request count and the stored address are checked against that.
TEST_F(SignInModelTest, ChecksTheFormThenSignsInOrSaysWhyNot) {
    struct Case {
        QString email;
        QString password;
        std::optional<QString> emailError;
        std::optional<QString> passwordError;
        QString status;
        Screen after;
    };
    const Case cases[] = {
        {u""_s, u"pw"_s, u"Enter your email"_s, std::nullopt, {}, Screen::form},
        {u"a@b"_s, u""_s, u"Enter a valid email"_s, u"Enter your password"_s, {}, Screen::form},
        {u"ana@example.com"_s, u"wrong-password"_s, std::nullopt, std::nullopt,
         u"Incorrect email or password. Please try again!"_s, Screen::form},
        {u"ana@example.com"_s, u"right-password"_s, std::nullopt, std::nullopt, {}, Screen::handOver},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.email + u" / "_s + c.password).toStdString());
        LoginRig rig;
        test::LogCapture log;
        auto model = settled(rig);
        ASSERT_EQ(model->screen(), Screen::form);
        model->setEmail(c.email);
        model->submit(c.password);
        // Read right after submit() with no turn of the event loop: the field errors must be there
        // at once, and so must signingIn() for a form that is sent.
        EXPECT_EQ(model->emailError(), c.emailError);
        EXPECT_EQ(model->passwordError(), c.passwordError);
        const bool sent = !c.emailError && !c.passwordError;
        EXPECT_EQ(model->signingIn(), sent);
        // A form that isn't sent meets this at once. For a sent one the screen is awaited too, as
        // it may change after signingIn() has gone back to false.
        ASSERT_TRUE(test::spinUntil([&] { return !model->signingIn() && model->screen() == c.after; }));
        EXPECT_EQ(model->status(), c.status);
        EXPECT_EQ(rig.sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s), sent ? 1 : 0);
        // The e-mail is kept once it is sent, never the password.
        EXPECT_EQ(rig.fixture.preferences->getString(u"email"_s).value_or(QString()), sent ? c.email : QString());
        if (sent) {
            EXPECT_FALSE(log.messages().join(u'\n').contains(c.password));
        }
    }
}

// The counterpart of the widget test for a removed screen, with the model dropped while both
// requests are held.
TEST_F(SignInModelTest, ItsWorkEndsWithIt) {
    LoginRig rig;
    rig.keepSession();
    rig.sim.hold(u"/auth/v1/user"_s);
    rig.sim.hold(u"/rest/v1/utils"_s);
    rig.startRestore();
    rig.answerProbes();
    auto model = SignInModel::create(loginNeeds(rig.fixture.context));
    model->start();
    // Both requests must be in flight before the model goes; otherwise there would be no late
    // answers to test.
    ASSERT_TRUE(test::spinUntil([&] {
        return rig.sim.heldRequests(u"/auth/v1/user"_s) == 1 && rig.sim.heldRequests(u"/rest/v1/utils"_s) == 1;
    }));
    std::weak_ptr<SignInModel> gone = model;
    model.reset();
    // The test held the last outside reference. If this fails, the pending work holds a strong one
    // and keeps the model alive.
    ASSERT_TRUE(gone.expired());
    rig.sim.release(u"/auth/v1/user"_s);
    rig.sim.release(u"/rest/v1/utils"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.sim.countRequests(u"/rest/v1/utils"_s) == 1; }));
    // Time for a late answer to have its effect, since the checks below look for things that must
    // not happen.
    QTest::qWait(100);
    // Gone before the answers: no product read, no tour flag, no sign-in told to analytics.
    EXPECT_EQ(rig.sim.countRequests(u"/rest/v1/product_versions"_s), 0);
    // No events at all, so neither an identification nor a login was reported for the restored
    // session.
    EXPECT_EQ(rig.sim.events().size(), 0u);
}

} // namespace
} // namespace kavrin
