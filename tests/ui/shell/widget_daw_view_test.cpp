/*
 * Tests the view that DAW code uses to talk to the user on behalf of one widget: whether that
 * widget is on screen, notices over its window, work tied to its lifetime, and the
 * English-language dialog. The thread through the tests is lifetime: the view is held by a shared
 * pointer and may outlive its widget, after which its calls must have no effect. The fixture puts
 * a page on a root navigator in a shown window, and most tests hang a view on that page or on a
 * panel inside it.
 */
#include "ui/shell/widget_daw_view.h"

#include "base/async/detached.h"
#include "base/async/one_shot.h"
#include "ui/shell/daw_notices.h"
#include "ui/shell/navigator.h"
#include "ui/shell/pro_tools_english_dialog.h"
#include "log_capture.h"
#include "popup_calls.h"
#include "run_task.h"
#include "shell_fixture.h"
#include "widget_harness.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// ShellFixture is a base class, so the context is built before the window and navigator that use
// it and is destroyed after them.
class WidgetDawViewTest : public ::testing::Test, public test::ShellFixture {
protected:
    WidgetDawViewTest() {
        window.resize(800, 500);
        // The navigator is a plain child without a layout, so it is given the window's size by
        // hand.
        root->setGeometry(0, 0, 800, 500);
        page = new QWidget;
        root->push(page);
        test::showForInput(window);
    }

    QList<QWidget *> cards() { return DawNotices::of(&window)->cards(); }
    // Starts the dialog as a read would, the call holding the view; `done()` holds once its wait
    // ends.
    void openEnglishDialog(const std::shared_ptr<DawView> &view) {
        // The view is passed as an argument, not captured: a coroutine copies its parameters into
        // its frame, while captures belong to the lambda object, which is a temporary and dies
        // before the wait ends.
        calls.start([](std::shared_ptr<DawView> shown) -> QCoro::Task<> {
            co_await shown->showProToolsEnglishDialog();
        }(view));
    }
    bool done() const { return calls.finished(); }

    QWidget window;
    Navigator *root = new Navigator(&context.navigatorKey, &window);
    QWidget *page = nullptr;
    test::PopupCalls calls;
};

TEST_F(WidgetDawViewTest, MountedWhileTheWidgetLivesAndIsShown) {
    auto *panel = new QWidget(page);
    panel->show();
    const auto view = dawViewOf(context, panel);
    EXPECT_TRUE(view->mounted());
    panel->hide();
    EXPECT_FALSE(view->mounted());
    panel->show();
    EXPECT_TRUE(view->mounted());
    // Its page covered by another route.
    root->push(new QWidget);
    EXPECT_FALSE(view->mounted());
    root->pop();
    // The popped route is really deleted here, so the view is checked with the covering page gone.
    test::flushDeletes();
    EXPECT_TRUE(view->mounted());
    delete panel;
    EXPECT_FALSE(view->mounted());
}

TEST_F(WidgetDawViewTest, PutsItsNoticesOverTheWidgetsWindowAndRemovesThem) {
    const auto view = dawViewOf(context, page);
    const auto loading = view->showLoadingNotice(u"Reading your DAW settings..hold on."_s);
    int retries = 0;
    const auto error = view->showErrorNotice(u"Failed to read Pro Tools I/O Setup"_s,
                                             u"Make sure Pro Tools is open and accessible"_s, [&] { ++retries; });
    ASSERT_EQ(cards().size(), 2);
    // The cards belong to the window, not the page, which is why removing them cannot be left to
    // the page's own children.
    EXPECT_EQ(cards()[0]->parentWidget(), &window);
    EXPECT_EQ(cards()[1]->findChild<QLabel *>(u"dawNoticeTitle"_s)->text(), u"Failed to read Pro Tools I/O Setup"_s);

    view->removeNotice(loading);
    ASSERT_EQ(cards().size(), 1);
    QWidget *retry = cards()[0]->findChild<QWidget *>(u"dawNoticeRetry"_s);
    // Sent to the native window at the button's position, so the click has to find its way to the
    // button as a user's would.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, retry->mapTo(&window, retry->rect().center()));
    EXPECT_EQ(retries, 1);
    // Pressing retry takes the error card away as well as calling the handler once.
    EXPECT_TRUE(cards().isEmpty());
    // Already gone: nothing to do.
    view->removeNotice(error);
    EXPECT_TRUE(cards().isEmpty());
}

TEST_F(WidgetDawViewTest, OnceTheWidgetIsGoneItsNoticesGoAndEveryCallDoesNothing) {
    auto *panel = new QWidget(page);
    const auto view = dawViewOf(context, panel);
    // A second view on the same window shows that deleting the panel takes down that panel's
    // notice alone.
    const auto other = dawViewOf(context, page);
    view->showLoadingNotice(u"Reading your DAW settings..hold on."_s);
    other->showLoadingNotice(u"another page's read"_s);
    ASSERT_EQ(cards().size(), 2);

    delete panel;
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(cards()[0]->findChild<QLabel *>(u"dawNoticeText"_s)->text(), u"another page's read"_s);

    // The notice calls are still legal without a widget: no card appears, and the value returned
    // can be handed to `removeNotice`.
    const auto late = view->showLoadingNotice(u"Reading your DAW settings..hold on."_s);
    view->showErrorNotice(u"Failed to read Pro Tools I/O Setup"_s, u"line"_s, [] {});
    view->removeNotice(late);
    EXPECT_EQ(cards().size(), 1);
    // The root navigator is still there, yet no dialog goes up for a page that is gone.
    openEnglishDialog(view);
    // Checked without spinning: the call has to finish at once, within `start`.
    EXPECT_TRUE(done());
    EXPECT_EQ(window.findChild<ProToolsEnglishDialog *>(), nullptr);
}

// A retry the view's notice starts is the view's work, not the app's: once its widget went, it
// ends as called off when its step ends, and no uncaught error is heard of.
TEST_F(WidgetDawViewTest, WorkTheViewStartsEndsWithItsWidget) {
    test::LogCapture log;
    auto *panel = new QWidget(page);
    const auto view = dawViewOf(context, panel);
    OneShot<void> answer;
    const int detachedBefore = DetachedWork::current().running();
    // The OneShot copies share one state, so setting the outer `answer` wakes the copy that the
    // coroutine waits on.
    view->start([](OneShot<void> answer) -> QCoro::Task<> { co_await answer.wait(); }(answer));
    // The count of detached work is unchanged, so this task is not run as the app's own.
    EXPECT_EQ(DetachedWork::current().running(), detachedBefore);
    delete panel;
    // The widget goes first and the step ends afterwards; the stop is noticed when the coroutine
    // would resume, and is logged.
    answer.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return log.contains(u"Stopped: Its owner went."_s); }));
}

TEST_F(WidgetDawViewTest, TheEnglishDialogGoesUpOnTheRootNavigatorAndCompletesWhenClosed) {
    const auto view = dawViewOf(context, page);
    openEnglishDialog(view);
    auto *dialog = window.findChild<ProToolsEnglishDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(root->top().widget, dialog);
    EXPECT_FALSE(done());

    // Closed through the navigator, not by a button, so the wait must follow the route's end and
    // not a click.
    root->pop();
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
}

} // namespace
} // namespace kavrin
