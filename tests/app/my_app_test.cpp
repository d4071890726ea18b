/*
 * Runs the whole app object against in-memory and recording services and looks at what the user
 * would see. Links go in through deliver(), are dropped at once if the app is busy, and otherwise
 * take their turn to become a dialog, a page, a stored token or a piece of work, mostly after the
 * user's consent. Much of this goes on in later turns of the event loop, so tests wait for a
 * visible effect before they compare. Work the app would start, and quitting or exiting, is merely
 * recorded.
 */
#include "app/app_screens.h"
#include "app/deep_link_queue.h"
#include "app/link_dialogs.h"
#include "app/my_app.h"

#include "features/login/login.h"
#include "log_capture.h"
#include "recording_error_presenter.h"
#include "ui/platform/deep_link_source.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "services_sim.h"
#include "stand_in_services.h"
#include "engines/services/posthog_client.h"
#include "base/async/detached.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "widget_harness.h"

#include "engines/services/applescript_runner.h"
#include "engines/services/permissions.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include <QLabel>
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

class MyAppTest : public ::testing::Test {
protected:
    // The context has to be complete before MyApp is built from it. initState() then starts the
    // work and shows the window, so a test begins with a running app.
    void SetUp() override {
        context.screens = appScreens();
        context.errorPresenter = shown;
        context.permissions = &permissions;
        context.clock = &clock;
        // The sign-in page the app opens on is made with every service it uses.
        standIns.wire(context);
        app = std::make_unique<MyApp>(
            MyAppServices{
                context,
                secrets,
                record(u"updater"_s),
                record(u"local server"_s),
                record(u"watchdog"_s),
                record(u"kill switch"_s),
                [this] { ++quits; },
                [this] { ++exits; },
                &links,
            },
            window);
        app->initState();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A test may end with a dialog still open. It is rejected while the app is there to take the
    // answer, and the app goes before the services it uses.
    void TearDown() override {
        for (LinkDialog *dialog : openDialogs()) {
            dialog->reject();
        }
        app.reset();
    }

    // Gives back a function that notes its name when it is called. The name is captured by value
    // because the function is used long after record() has returned.
    std::function<QCoro::Task<>()> record(QString name) {
        return [this, name]() -> QCoro::Task<> {
            started << name;
            co_return;
        };
    }

    // Looks through the application's top-level windows. A closed dialog can stay in that list
    // until it is deleted, so hidden ones are left out.
    static QList<LinkDialog *> openDialogs() {
        QList<LinkDialog *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<LinkDialog *>(widget); dialog != nullptr && dialog->isVisible()) {
                found << dialog;
            }
        }
        return found;
    }

    // Waits for the one open link dialog and clicks its button.
    void answer(const QString &button) {
        // Two dialogs at once fail here too. A failed ASSERT leaves just this helper, and the
        // calling test goes on.
        ASSERT_TRUE(test::spinUntil([] { return openDialogs().size() == 1; }));
        auto *push = openDialogs().first()->findChild<QAbstractButton *>(button);
        ASSERT_NE(push, nullptr);
        QTest::mouseClick(push, Qt::LeftButton);
    }

    // Key presses reach the shortcuts of an active window only, and the close button may have
    // hidden it, so it is shown again first.
    void activate() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The order of these members matters: the container takes the preferences, the context takes
    // the container, and the app comes last because it uses what stands above it.
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    std::shared_ptr<test::RecordingErrorPresenter> shown = std::make_shared<test::RecordingErrorPresenter>();
    MemorySecretStore secrets;
    // Moves only when a test advances it.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    QWidget window;
    DeepLinkSource links{clock};
    QStringList started;
    int quits = 0;
    int exits = 0;
    // Granted, as on a machine without osascript.
    test::FakeProcessRunner processes;
    AppleScriptRunner scripts{processes};
    Permissions permissions{scripts, processes, [] { return false; }};
    test::StandInServices standIns;
    std::unique_ptr<MyApp> app;
};

TEST_F(MyAppTest, StartsItsWorkShowsTheWindowAndOpensOnTheSignInPage) {
    // The kill switch is missing on purpose: it is handed to the app like the others but waits for
    // its shortcut.
    EXPECT_EQ(started, (QStringList{u"updater"_s, u"local server"_s, u"watchdog"_s}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(context.navigatorKey.currentState(), &app->navigator());
    EXPECT_NE(qobject_cast<Login *>(app->navigator().top().widget), nullptr);
}

TEST_F(MyAppTest, TheCloseButtonHidesAndCmdQQuits) {
    // close() returns false because the window turns the close event down and hides itself
    // instead, so the app keeps running.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quits, 0);

    activate();
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // so this is Cmd+Q.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(app->closeAllowed());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MyAppTest, CmdCtrlFRunsTheKillSwitch) {
    activate();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(started.last(), u"kill switch"_s);
}

TEST_F(MyAppTest, ALinkDialogShowsItsTextsAsPlainText) {
    // The link is percent-encoded: %3Cb%3EHi%3C%2Fb%3E decodes to <b>Hi</b>. The dialog must get
    // the decoded text and still show its tags as characters.
    links.deliver(u"zelta://dialog?title=%3Cb%3EHi%3C%2Fb%3E&message=%3Cimg%20src%3Dx%3E"_s);
    ASSERT_TRUE(test::spinUntil([] { return openDialogs().size() == 1; }));
    LinkDialog *dialog = openDialogs().first();
    EXPECT_EQ(dialog->heading(), u"<b>Hi</b>"_s);
    EXPECT_EQ(dialog->message(), u"<img src=x>"_s);
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    answer(u"Close"_s);
    EXPECT_TRUE(test::spinUntil([] { return openDialogs().isEmpty(); }));
}

TEST_F(MyAppTest, ASignInLinkWaitsForTheUsersConsent) {
    links.deliver(u"zelta://signin?token=declined"_s);
    answer(u"Cancel"_s);
    // The next link's dialog opens after this one is gone, and answer() accepts just one open
    // dialog.
    ASSERT_TRUE(test::spinUntil([] { return openDialogs().isEmpty(); }));
    // Depth 1 is the opening page alone, so the declined token led nowhere.
    EXPECT_EQ(app->navigator().depth(), 1);

    links.deliver(u"zelta://signin?token=refresh-token"_s);
    answer(u"Continue"_s);
    ASSERT_TRUE(test::spinUntil([&] { return app->navigator().depth() == 2; }));
    // The new page is a second Login on top of the first, and it carries the token from the link.
    auto *page = qobject_cast<Login *>(app->navigator().top().widget);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->token(), std::optional<QString>(u"refresh-token"_s));
}

TEST_F(MyAppTest, ASamplyLinkKeepsTheTokenInTheSecretStore) {
    links.deliver(u"zelta://samply?token=samply-secret"_s);
    answer(u"Continue"_s);
    // Storing goes on after the click, so wait for the revision to step to 1 before reading the
    // secret.
    ASSERT_TRUE(test::spinUntil([&] { return container.read(samplyTokenRevisionProvider)->value() == 1; }));
    EXPECT_EQ(test::runTask(secrets.read(samplyTokenKey())), std::optional<QString>(u"samply-secret"_s));
    // The token must not end up in the plain preferences as well.
    EXPECT_FALSE(preferences->contains(u"samply_token"_s));
}

TEST_F(MyAppTest, StripSilenceStripsTheSelectedProToolsTracksAndShowsItsFailure) {
    test::LogCapture log;
    int strips = 0;
    context.stripSilenceProTools = [&strips]() -> QCoro::Task<> {
        // The first run succeeds and the second throws, so one test covers both outcomes.
        if (++strips == 2) {
            throw Failure(u"Pro Tools is not running"_s);
        }
        co_return;
    };
    links.deliver(u"zelta://functions?name=stripSilence"_s);
    answer(u"Continue"_s);
    ASSERT_TRUE(test::spinUntil([&] { return strips == 1; }));
    EXPECT_TRUE(shown->shown.isEmpty());

    links.deliver(u"zelta://functions?name=stripSilence"_s);
    answer(u"Continue"_s);
    // The failure goes two ways: into the log as an uncaught error and to the presenter, which
    // gets the bare message.
    EXPECT_TRUE(test::spinUntil([&] { return log.contains(u"Uncaught error: Pro Tools is not running"_s); }));
    EXPECT_EQ(shown->shown, QStringList{u"Pro Tools is not running"_s});
}

TEST_F(MyAppTest, StripSilenceWithLogicProStripsTheTracksSelectedInLogic) {
    int proTools = 0;
    int logic = 0;
    context.stripSilenceProTools = [&proTools]() -> QCoro::Task<> {
        ++proTools;
        co_return;
    };
    context.stripSilenceLogicPro = [&logic]() -> QCoro::Task<> {
        ++logic;
        co_return;
    };
    // The names cross over: setDawSession is what sets currentDaw.
    container.read(utilityStatesProvider)->setDawSession(Daw::logicpro);
    links.deliver(u"zelta://functions?name=stripSilence"_s);
    answer(u"Continue"_s);
    ASSERT_TRUE(test::spinUntil([&] { return logic == 1; }));
    // Checked after the Logic run has been seen, so a Pro Tools run beside it would show up.
    EXPECT_EQ(proTools, 0);
    EXPECT_TRUE(shown->shown.isEmpty());
}

TEST_F(MyAppTest, WhileBusyALinkDoesNothing) {
    // Set before the links arrive, because the flag is judged on arrival.
    container.read(utilityStatesProvider)->setBusy(true);
    links.deliver(u"zelta://functions?name=quit"_s);
    links.deliver(u"zelta://dialog?title=x"_s);
    // A dropped link is dropped at once, before any wait.
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(openDialogs().isEmpty());
}

// A link that came while busy stays dropped when its turn would have come after the work ended.
TEST_F(MyAppTest, ALinkThatArrivesWhileBusyIsDroppedEvenWhenTheWorkEndsBeforeItsTurn) {
    links.deliver(u"zelta://dialog?title=First"_s);
    ASSERT_TRUE(test::spinUntil([] { return openDialogs().size() == 1; }));
    // The open first dialog holds up later links. Busy is on just while the next two arrive and
    // off again before their turn, so a check made at their turn would let them through.
    const auto utility = container.read(utilityStatesProvider);
    utility->setBusy(true);
    links.deliver(u"zelta://functions?name=quit"_s);
    links.deliver(u"zelta://dialog?title=Second"_s);
    utility->setBusy(false);

    answer(u"Close"_s);
    // A plain processEvents() call leaves deferred deletions alone, so they are sent by hand. The
    // closed dialog has to be gone before a waiting link could move up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Several turns give a link that was wrongly kept the chance to show itself.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(openDialogs().isEmpty());
}

TEST_F(MyAppTest, AFloodOfLinksOpensOneDialogAtATimeAndKeepsOnlyAFewWaiting) {
    // All links arrive without a turn of the event loop between them, so no dialog can be answered
    // in the meantime.
    for (int i = 0; i < 200; ++i) {
        links.deliver(u"zelta://dialog?title=%1"_s.arg(i));
    }
    // Each dialog closed lets the next waiting link in, in order; the rest were dropped.
    for (std::size_t i = 0; i <= DeepLinkQueue::maxWaiting; ++i) {
        // The title tells which link this is. The first one plus maxWaiting behind it get through,
        // titled 0 to maxWaiting, so the oldest links are kept and the later ones dropped.
        ASSERT_TRUE(test::spinUntil([&] {
            const QList<LinkDialog *> open = openDialogs();
            return open.size() == 1 && open.first()->heading() == QString::number(i);
        })) << i;
        answer(u"Close"_s);
    }
    // A closed dialog goes at the next turn of the event loop, and only then lets another link in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(openDialogs().isEmpty());
}

TEST_F(MyAppTest, ATextThatIsNoLinkIsRefusedInOneLogLineAndShowsNothing) {
    QStringList uncaught;
    const UncaughtErrorHandler previous =
        setUncaughtErrorHandler([&](const QString &text, const QString &) { uncaught << text; });
    test::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        links.deliver(u"zelta:dialog?title=x"_s);
    }
    // A later good link is still taken.
    links.deliver(u"zelta://dialog?title=Fine"_s);
    answer(u"Close"_s);
    // The handler writes to a local list, so the previous one must be back before this test
    // returns. A failed ASSERT inside answer() doesn't skip this line.
    setUncaughtErrorHandler(previous);

    // The good link was delivered last and has been answered, so the three refusals before it are
    // already in the log.
    const QStringList refused = log.messages().filter(u"Refused a link"_s);
    // One line for each bad link. A refusal is an expected outcome, so it reaches neither the
    // uncaught error handler nor the presenter.
    EXPECT_EQ(refused, QStringList(3, u"Refused a link: A link without \"://\" can't be handled"_s));
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'|').toStdString();
    EXPECT_TRUE(shown->shown.isEmpty());
}

class MyAppWithAnalyticsTest : public MyAppTest {
protected:
    // The client must be in the context before the base class builds the app, because the opening
    // page is already reported as a screen view.
    void SetUp() override {
        analytics = std::make_unique<PostHogClient>(PostHogOptions{sim.url(), u"phc_project"_s}, systemClock());
        context.analytics = analytics.get();
        MyAppTest::SetUp();
    }

    // Declared before the client, so the simulated server outlives it; the app is already gone by
    // then, since TearDown resets it.
    test::ServicesSim sim;
    std::unique_ptr<PostHogClient> analytics;
};

TEST_F(MyAppWithAnalyticsTest, TheRootNavigatorReportsEachPageAndPopUpAsAScreenView) {
    const auto screens = [this] {
        QStringList names;
        for (const auto &event : sim.events()) {
            // Other kinds of events may arrive too and are passed over.
            if (event.at("event") == "$screen") {
                names << QString::fromStdString(event.at("properties").at("$screen_name").get<std::string>());
            }
        }
        return names;
    };
    links.deliver(u"zelta://dialog?title=Hi&message=There"_s);
    answer(u"Close"_s);
    // Events travel to the simulated server on their own time, so wait until two screen views have
    // come in.
    ASSERT_TRUE(test::spinUntil([&] { return screens().size() >= 2; }));
    // The sign-in page the app opens on, then the dialog over it; the two sends race.
    QStringList names = screens();
    // Sorting takes the arrival order out of the comparison, which still fails on a third or a
    // repeated view.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"LinkDialog"_s, u"Login"_s}));
}

} // namespace
} // namespace kavrin
