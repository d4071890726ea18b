/*
 * Runs handleDeepLink against a recording set of actions and compares what it did, in order, with
 * the expected list. Each case makes its own RecordingActions, sets the flags that steer the
 * answers, runs the link's task and then reads `done`. Questions and actions share that one list,
 * so a missing, extra or misplaced step fails the comparison.
 */
#include "app/deep_link_handler.h"

#include "base/async/errors.h"
#include "platform/secret_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Records each action a link makes the app take.
class RecordingActions final : public DeepLinkActions {
public:
    // The state queries answer from the flags below and leave no entry in `done`, so the expected
    // lists hold only questions and actions. isMounted is fixed to true.
    bool isBusy() override { return busy; }
    Daw currentDaw() override { return daw; }
    bool isSignedIn() override { return signedIn; }
    bool isMounted() override { return true; }
    QCoro::Task<bool> confirm(QString action) override {
        // Recorded before the answer is given, so a declined question still appears in `done` and
        // a test can tell it from one that was never asked.
        done << u"confirm "_s + action;
        co_return confirmAnswer;
    }
    QCoro::Task<> storeSamplyToken(QString token) override {
        done << u"samply token="_s + token;
        co_return;
    }
    void invalidateSamplyProjects() override { done << u"samply projects invalidated"_s; }
    QCoro::Task<> signInWithToken(QString token) override {
        done << u"sign in token="_s + token;
        co_return;
    }
    QCoro::Task<> showWindow() override {
        done << u"show window"_s;
        co_return;
    }
    void showImportModule() override { done << u"import module"_s; }
    void showExportModule() override { done << u"export module"_s; }
    QCoro::Task<> stripSilenceProTools() override {
        done << u"strip silence Pro Tools"_s;
        co_return;
    }
    QCoro::Task<> stripSilenceLogicPro() override {
        // Recorded before the throw, so a failed attempt still shows in the list. The Pro Tools
        // variant has no such switch, which is why a test of this failure must also set `daw`.
        done << u"strip silence Logic Pro"_s;
        if (stripSilenceFails) {
            throw Failure(u"Strip silence in Logic Pro is not available yet"_s);
        }
        co_return;
    }
    QCoro::Task<> showSettings() override {
        done << u"settings"_s;
        co_return;
    }
    void showOnboarding() override { done << u"onboarding"_s; }
    void quit() override { done << u"quit"_s; }
    QCoro::Task<> signOut() override {
        done << u"sign out"_s;
        if (signInLeftBehind) {
            // Thrown after "sign out" is recorded, so anything later in `done` was done by the
            // handler in spite of the failure.
            throw SecretNotRemoved(u"locked"_s, true);
        }
        co_return;
    }
    void showLogin() override { done << u"login"_s; }
    QCoro::Task<> showDialog(QString title, QString message) override {
        done << u"dialog "_s + title + u"|"_s + message;
        co_return;
    }

    bool busy = false;
    bool signedIn = true;
    bool confirmAnswer = true;
    bool stripSilenceFails = false;
    bool signInLeftBehind = false;
    Daw daw = Daw::protools;
    QStringList done;
};

// Built from the app's own question texts, so a reworded question needs no change here, while
// asking the wrong one still fails.
const QString kConfirmSignIn = u"confirm "_s + signInConfirmation();
const QString kConfirmSamply = u"confirm "_s + samplyTokenConfirmation();
const QString kConfirmLogout = u"confirm "_s + logoutConfirmation();
const QString kConfirmStrip = u"confirm "_s + stripSilenceConfirmation();

// Values arrive percent-decoded: r%2Bt is recorded as r+t. A missing token is treated differently
// by word: samply still asks and stores an empty one, while signin does nothing, not even ask. An
// unknown route name, or a route while signed out, does not even show the window.
TEST(DeepLinks, EachWordTakesItsAction) {
    const struct {
        QString link;
        QStringList expected;
        // Rows that stop after the expected list take these defaults: signed in, with Pro Tools as
        // the current DAW.
        bool signedIn = true;
        Daw daw = Daw::protools;
    } cases[] = {
        {u"zelta://samply?token=abc"_s, {kConfirmSamply, u"samply token=abc"_s, u"samply projects invalidated"_s}},
        {u"zelta://samply"_s, {kConfirmSamply, u"samply token="_s, u"samply projects invalidated"_s}},
        {u"zelta://signin?token=r%2Bt"_s, {kConfirmSignIn, u"sign in token=r+t"_s}},
        {u"zelta://signin"_s, {}},
        {u"zelta://route?name=import"_s, {u"show window"_s, u"import module"_s}},
        {u"zelta://route?name=export"_s, {u"show window"_s, u"export module"_s}},
        {u"zelta://route?name=mixer"_s, {}},
        {u"zelta://route?name=export"_s, {}, false},
        {u"zelta://functions?name=stripSilence"_s, {kConfirmStrip, u"strip silence Pro Tools"_s}},
        {u"zelta://functions?name=stripSilence"_s, {kConfirmStrip, u"strip silence Logic Pro"_s}, true,
         Daw::logicpro},
        {u"zelta://functions?name=settings"_s, {u"settings"_s}},
        {u"zelta://functions?name=onboarding"_s, {u"onboarding"_s}},
        {u"zelta://functions?name=quit"_s, {u"quit"_s}},
        {u"zelta://functions?name=logout"_s, {kConfirmLogout, u"sign out"_s, u"login"_s}},
        {u"zelta://dialog?title=Hello&message=%3Cb%3Ehi%3C%2Fb%3E"_s, {u"dialog Hello|<b>hi</b>"_s}},
        {u"zelta://dialog"_s, {u"dialog |"_s}},
        // A web address as a value: only the text before it is matched, the query is read whole.
        {u"zelta://dialog?title=See&message=https://example.com/route?x=samply"_s,
         {u"dialog See|https://example.com/route?x=samply"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // Made anew for each row, so no entry or flag carries over from the link before.
        RecordingActions actions;
        actions.signedIn = c.signedIn;
        actions.daw = c.daw;
        test::runTask(handleDeepLink(actions, c.link));
        EXPECT_EQ(actions.done, c.expected);
    }
}

// The order is the handler's, not the link's: dialog/route/samply runs samply first, then route,
// then dialog. All three read the same query, each taking its own keys: token for samply, name for
// route, title and message for dialog.
TEST(DeepLinks, SeveralWordsRunInTheirOrderAndTheQueryNeverChoosesAnAction) {
    RecordingActions actions;
    test::runTask(handleDeepLink(actions, u"zelta://dialog/route/samply?name=import&title=T&message=M&token=tok"_s));
    EXPECT_EQ(actions.done, (QStringList{kConfirmSamply, u"samply token=tok"_s, u"samply projects invalidated"_s,
                                         u"show window"_s, u"import module"_s, u"dialog T|M"_s}));

    // A sign-in link whose query mentions other words signs in and does nothing else: above all
    // its token is not stored as the Samply token.
    RecordingActions signIn;
    test::runTask(handleDeepLink(signIn, u"zelta://signin?token=refresh&next=samply&dialog=1&name=import"_s));
    EXPECT_EQ(signIn.done, (QStringList{kConfirmSignIn, u"sign in token=refresh"_s}));
}

// Declining samply drops both the storing and the refresh of its projects, yet the link goes on to
// ask about the sign-in and then shows the dialog, which needs no confirmation. For a logout,
// declining also keeps the sign-in screen from showing.
TEST(DeepLinks, ADeclinedConfirmationSkipsOnlyThatAction) {
    RecordingActions actions;
    actions.confirmAnswer = false;
    test::runTask(handleDeepLink(actions, u"zelta://samply/signin/dialog?token=t&title=x"_s));
    EXPECT_EQ(actions.done, (QStringList{kConfirmSamply, kConfirmSignIn, u"dialog x|"_s}));

    RecordingActions logout;
    logout.confirmAnswer = false;
    test::runTask(handleDeepLink(logout, u"zelta://functions?name=logout"_s));
    EXPECT_EQ(logout.done, QStringList{kConfirmLogout});

    RecordingActions strip;
    strip.confirmAnswer = false;
    test::runTask(handleDeepLink(strip, u"zelta://functions?name=stripSilence"_s));
    EXPECT_EQ(strip.done, QStringList{kConfirmStrip});
}

// A kept sign-in the keychain could not remove: signed out all the same, the sign-in screen shows
// and the failure goes on to be shown.
TEST(DeepLinks, ALogoutThatLeftTheSignInBehindStillShowsTheSignIn) {
    RecordingActions actions;
    actions.signInLeftBehind = true;
    // The failure must reach the caller, yet "login" must already be in the list: the handler has
    // to show the sign-in screen before it passes the exception on.
    EXPECT_THROW(test::runTask(handleDeepLink(actions, u"zelta://functions?name=logout"_s)), SecretNotRemoved);
    EXPECT_EQ(actions.done, (QStringList{kConfirmLogout, u"sign out"_s, u"login"_s}));
}

// An empty list means that not even a question was asked. The links mix actions that need a
// confirmation with quit and dialog, which run without one, so the busy check has to come before
// both kinds.
TEST(DeepLinks, WhileBusyEveryLinkIsDropped) {
    for (const QString &link : {u"zelta://functions?name=quit"_s, u"zelta://signin?token=t"_s,
                                u"zelta://samply?token=t"_s, u"zelta://dialog?title=x"_s}) {
        RecordingActions actions;
        actions.busy = true;
        test::runTask(handleDeepLink(actions, link));
        EXPECT_TRUE(actions.done.isEmpty()) << link.toStdString();
    }
}

TEST(DeepLinks, FailuresEndTheRunWithAClearText) {
    RecordingActions actions;
    try {
        test::runTask(handleDeepLink(actions, u"zelta:signin?token=secret-token"_s));
        // Reached only when nothing was thrown; without it a link that was quietly accepted would
        // pass the test.
        ADD_FAILURE() << "a link without :// was handled";
    } catch (const Failure &error) {
        EXPECT_EQ(error.message(), u"A link without \"://\" can't be handled"_s);
        // The link carries a token and the message may be shown or logged, so the text must not
        // quote the link.
        EXPECT_FALSE(error.message().contains(u"secret-token"_s));
    }
    EXPECT_TRUE(actions.done.isEmpty());

    // A failing action ends the link's run: the dialog after it is not shown.
    RecordingActions failing;
    // Selects the Logic Pro action, the one that stripSilenceFails makes throw.
    failing.daw = Daw::logicpro;
    failing.stripSilenceFails = true;
    EXPECT_THROW(test::runTask(handleDeepLink(failing, u"zelta://functions/dialog?name=stripSilence"_s)), Failure);
    EXPECT_EQ(failing.done, (QStringList{kConfirmStrip, u"strip silence Logic Pro"_s}));
}

} // namespace
} // namespace kavrin
