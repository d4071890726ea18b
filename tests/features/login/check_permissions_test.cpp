/*
 * Exercises a screen that polls two macOS permissions and lets the user continue once both are
 * granted. The fixture puts a scripted process runner beneath the Permissions and
 * AppleScriptRunner objects, so a flag flipped by a test reaches the screen as the answer to a
 * probe. The clock is manual, so the one-second pause between rounds passes only when a test
 * advances it. Polling starts as soon as the screen is opened, so flags meant for the first round
 * must be set before open().
 */
#include "features/login/internal/check_permissions.h"

#include "features/login/login_needs.h"
#include "base/async/errors.h"
#include "engines/services/applescript_runner.h"
#include "engines/services/permissions.h"
#include "fake_clock.h"
#include "features/login/login.h"
#include "log_capture.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "screenshot.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Answers the two probes from flags the test flips between rounds, as a user would in System
// Settings. Each probe takes `probeTakes` on the fake clock, so a test can act while one is out.
class PermissionsMachine final : public ProcessRunner {
public:
    explicit PermissionsMachine(test::FakeClock &clock) : clock_(clock) {}

    // Logs the call, then answers by program: "open" succeeds at once and isn't counted, while any
    // other program counts as a probe. A failed start throws before the count goes up, so it
    // appears in calls but not in probes.
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // The joined arguments are cut to 40 characters, so a test that compares entries must cut
        // its expected text the same way.
        calls << request.program + u' ' + request.args.join(u' ').left(40);
        if (request.program == u"open") {
            co_return ProcessResult{};
        }
        if (startFails) {
            throw Failure(processStartFailureText(request.program, u"gone"_s));
        }
        ++probes;
        // With probeTakes at zero the coroutine doesn't suspend here, so a probe can finish
        // without the clock moving.
        if (probeTakes > 0ms) {
            co_await clock_.delay(probeTakes);
        }
        const QString script = request.args.value(1);
        // The flags are read after the delay, so a change made while a probe is out still counts
        // for that probe. The two probes also answer differently: accessibility exits with 0
        // either way and prints true or false, while automation answers through its exit code.
        if (script == accessibilityProbeScript()) {
            co_return ProcessResult{0, accessibility ? u"true\n"_s : u"false\n"_s, QString()};
        }
        co_return ProcessResult{automation ? 0 : 1, QString(),
                                automation ? QString() : u"execution error: Not authorized (-1743)"_s};
    }

    bool accessibility = false;
    bool automation = false;
    bool startFails = false;
    std::chrono::milliseconds probeTakes{0};
    int probes = 0;
    QStringList calls;

private:
    // Held by reference, so the clock must outlive this runner; the fixture declares it first for
    // that reason.
    test::FakeClock &clock_;
};

class CheckPermissionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.permissions = &permissions;
        context.clock = &clock;
        context.errorPresenter = shown;
        standIns.wire(context);
        window.resize(760, 520);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&context.navigatorKey, &window);
        layout->addWidget(navigator);
        // A blank page lies beneath the screen under test, so the navigator isn't empty when
        // open() pushes.
        navigator->push(new QWidget());
    }

    // Builds the screen from the context as it is now, so services must be wired before the call.
    // The fixture's pointer is a QPointer: it turns null when the widget is destroyed, and a
    // further call aims it at the new screen.
    CheckPermissions *open() {
        screen = new CheckPermissions(loginNeeds(context));
        navigator->push(screen);
        return screen;
    }

    // The search goes through the row first because both rows give their button the same object
    // name. The row name must exist, since the result of findChild is used directly.
    ZeltaTextButton *button(const QString &row) const {
        return screen->findChild<QWidget *>(row)->findChild<ZeltaTextButton *>(u"Open permissions"_s);
    }
    // isVisibleTo asks whether the mark would show if the screen were shown, so this also works in
    // tests that never show the window.
    bool checkMarkShown(const QString &row) const {
        return screen->findChild<QWidget *>(row)->findChild<QWidget *>(u"granted"_s)->isVisibleTo(screen);
    }
    ZeltaTextButton *continueButton() const { return screen->findChild<ZeltaTextButton *>(u"Continue"_s); }

    test::InstalledTheme theme;
    // The order of these members matters: each service takes a reference to one declared above it.
    // Destruction runs in reverse, so the window and the screens in it go before the services and
    // the clock.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    PermissionsMachine machine{clock};
    AppleScriptRunner scripts{machine};
    Permissions permissions{scripts, machine};
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::StandInServices standIns;
    std::shared_ptr<test::RecordingErrorPresenter> shown = std::make_shared<test::RecordingErrorPresenter>();
    QWidget window;
    Navigator *navigator = nullptr;
    QPointer<CheckPermissions> screen;
};

TEST_F(CheckPermissionsTest, FollowsTheUsersChangesOnceASecondUntilBothAreGranted) {
    // The third round takes accessibility away again, so the screen must follow a loss as well as
    // a grant. The round with both granted ends the polling and so must come last.
    const struct {
        bool accessibility;
        bool automation;
    } rounds[] = {{false, false}, {true, false}, {false, false}, {true, true}};
    open();
    for (const auto &round : rounds) {
        machine.accessibility = round.accessibility;
        machine.automation = round.automation;
        const int before = machine.probes;
        // The next round starts once the second is up, not before.
        if (&round != &rounds[0]) {
            clock.advance(999ms);
            EXPECT_EQ(machine.probes, before);
            // This millisecond completes the second and starts the next round. Probes take no time
            // here, so both answers are in before advance returns.
            clock.advance(1ms);
        } else {
            // The first round starts with the screen.
            EXPECT_EQ(machine.probes, 2);
        }
        SCOPED_TRACE(testing::Message() << round.accessibility << round.automation);
        EXPECT_EQ(screen->accessibilityGranted(), round.accessibility);
        EXPECT_EQ(screen->automationGranted(), round.automation);
        // A row shows either its check mark or its button.
        EXPECT_EQ(checkMarkShown(u"Accessibility"_s), round.accessibility);
        EXPECT_EQ(button(u"Accessibility"_s)->isVisibleTo(screen), !round.accessibility);
        EXPECT_EQ(checkMarkShown(u"Automation"_s), round.automation);
        EXPECT_EQ(button(u"Automation"_s)->isVisibleTo(screen), !round.automation);
        const bool both = round.accessibility && round.automation;
        EXPECT_EQ(continueButton()->variant(),
                  both ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
        EXPECT_EQ(continueButton()->isActionable(), both);
    }
    // Both granted: the loop has ended, and a later change goes unnoticed.
    const int probes = machine.probes;
    machine.automation = false;
    // Five seconds would fit several more rounds. The missing due time then shows that nothing is
    // waiting at all, not just that the next round is further off.
    clock.advance(5s);
    EXPECT_EQ(machine.probes, probes);
    EXPECT_FALSE(clock.nextDueIn().has_value());
    EXPECT_TRUE(screen->automationGranted());
}

TEST_F(CheckPermissionsTest, BothGrantedTakesOneRoundAndContinuePushesAFreshSignInScreen) {
    machine.accessibility = true;
    machine.automation = true;
    open();
    test::showForInput(window);
    // Two probes make one round; a second round would have started within this second and raised
    // the count to four.
    clock.advance(1s);
    EXPECT_EQ(machine.probes, 2);
    ASSERT_TRUE(continueButton()->isActionable());

    const int depth = navigator->depth();
    QTest::mouseClick(continueButton(), Qt::LeftButton);
    // A depth one greater tells a push from a replacement, which would leave the depth as it was.
    ASSERT_EQ(navigator->depth(), depth + 1);
    auto *login = qobject_cast<Login *>(navigator->top().widget);
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->token().has_value());
    // The permission screen stays below the new sign-in screen.
    EXPECT_FALSE(screen.isNull());
}

TEST_F(CheckPermissionsTest, ContinueDoesNothingWhileAPermissionIsMissing) {
    machine.accessibility = true;
    open();
    test::showForInput(window);
    test::saveScreenshot(window, u"kavrin-permissions.png"_s);
    const int depth = navigator->depth();
    QTest::mouseClick(continueButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), depth);
}

TEST_F(CheckPermissionsTest, EachOpenButtonOpensItsOwnSettingsPane) {
    open();
    test::showForInput(window);
    QTest::mouseClick(button(u"Automation"_s), Qt::LeftButton);
    QTest::mouseClick(button(u"Accessibility"_s), Qt::LeftButton);
    // The clicks lead to asynchronous process calls, so the event loop has to turn until both are
    // recorded.
    ASSERT_TRUE(test::spinUntil([&] { return machine.calls.filter(u"open "_s).size() == 2; }));
    // The entries keep the order of the clicks, automation first, and the filter leaves out the
    // probes.
    EXPECT_EQ(machine.calls.filter(u"open "_s),
              (QStringList{u"open "_s + automationPaneAddress().left(40), u"open "_s + accessibilityPaneAddress().left(40)}));
    // The cut to 40 characters can drop the end of an address, so the pane name is checked on the
    // full text.
    EXPECT_TRUE(automationPaneAddress().endsWith(u"?Privacy_Automation"_s));
}

TEST_F(CheckPermissionsTest, AProbeThatCantStartEndsTheLoopAndTheScreenKeepsItsAnswers) {
    test::LogCapture log;
    machine.accessibility = true;
    open();
    // The first round has already answered: accessibility granted, automation refused. From here
    // run() throws, so the round due in one second fails on its first call.
    machine.startFails = true;
    clock.advance(1s);
    EXPECT_TRUE(log.contains(u"Uncaught error: Failed to start osascript"_s)) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(clock.nextDueIn().has_value());
    // The failed round must not reset the earlier answer: the row stays granted, and Continue
    // stays off because automation was never granted.
    EXPECT_TRUE(screen->accessibilityGranted());
    EXPECT_FALSE(button(u"Accessibility"_s)->isVisibleTo(screen));
    EXPECT_FALSE(continueButton()->isActionable());
}

TEST_F(CheckPermissionsTest, TheLoopEndsWithTheScreenWhereverItWaits) {
    // Each probe takes 300 ms: the first round ends at 600 ms, the second starts at 1600 ms.
    const struct {
        std::chrono::milliseconds goneAt;
        int probes;
    } cases[] = {{1000ms, 2}, {1700ms, 3}}; // waiting out the second; a probe still out
    // Neither permission is granted in this test, so the loop has no reason of its own to end;
    // only the loss of the screen can stop it.
    machine.probeTakes = 300ms;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.goneAt.count());
        // One machine serves both cases, so its count starts again for each.
        machine.probes = 0;
        open();
        clock.advance(c.goneAt);
        ASSERT_EQ(machine.probes, c.probes);
        // At 1700 ms the third probe has been out for 100 of its 300 ms, so here the screen goes
        // while a call is still suspended on the clock. At 1000 ms only the pause is pending.
        delete screen.data();
        clock.advance(10s);
        EXPECT_EQ(machine.probes, c.probes);
        EXPECT_FALSE(clock.nextDueIn().has_value());
    }
}

} // namespace
} // namespace kavrin
