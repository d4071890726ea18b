/*
 * Follows a failure from the work that throws it to the user and the log. The first tests hand
 * coroutines to startDetachedShown(), most of them held at a OneShot gate, so that the test
 * decides when they fail; it opens the gate, runs the event loop and then reads the recording
 * presenter and the uncaught-error log. The others put snack bars on a real window and check which
 * window a bar lands on, its text and its time. That time runs on a FakeClock, so no test waits
 * for it.
 */
#include "ui/shell/error_presenter.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "recording_error_presenter.h"
#include "shell_fixture.h"
#include "ui/shell/app_context.h"
#include "ui/shell/popup_backdrop.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_theme.h"
#include "widget_harness.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Records what reaches the uncaught-error log while it lives.
class UncaughtErrors {
public:
    // Installing the handler hands back the one before it, kept for the destructor. The handler
    // holds `this`, so the object must stay where it is while it is installed.
    UncaughtErrors()
        : previous_(setUncaughtErrorHandler([this](const QString &text, const QString &) { texts << text; })) {}
    // Puts back what was there before, so objects of this class must end in the reverse order of
    // their making.
    ~UncaughtErrors() { setUncaughtErrorHandler(previous_); }
    // Declared before `previous_`, and so already built when the handler that writes to it is
    // installed.
    QStringList texts;

private:
    UncaughtErrorHandler previous_;
};

// The gate is held by reference across the wait, so it must outlive the coroutine. `fail` is taken
// by value and lives in the coroutine's own frame, which keeps it valid after the caller's
// temporary is gone. A `fail` that does not throw lets the task end normally.
QCoro::Task<> failAfter(const OneShot<void> &gate, std::function<void()> fail) {
    co_await gate.wait();
    fail();
}

TEST(StartDetachedShown, ShowsAFailureAndLogsItButOnlyLogsACancellation) {
    struct Case {
        const char *name;
        std::function<void()> fail;
        QStringList shown;
        // Compared as whole lists, so a failure reported twice is caught as well as one that is
        // missing.
        QStringList uncaught;
    };
    const Case cases[] = {
        {"our failure", [] { throw Failure(u"Pro Tools did not answer"_s); }, {u"Pro Tools did not answer"_s},
         {u"Pro Tools did not answer"_s}},
        {"a foreign exception", [] { throw std::runtime_error("disk full"); }, {u"disk full"_s}, {u"disk full"_s}},
        {"a cancellation", [] { throw CancelledError(u"The export was stopped"_s); }, {}, {}},
        {"no failure", [] {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ShellFixture fixture;
        UncaughtErrors uncaught;
        test::LogCapture log;
        OneShot<void> gate;
        startDetachedShown(fixture.context, failAfter(gate, c.fail));
        // The work is still waiting at the gate, so nothing may have been reported yet.
        EXPECT_TRUE(fixture.shown->shown.isEmpty());
        gate.setValue();
        QCoreApplication::processEvents();
        EXPECT_EQ(fixture.shown->shown, c.shown);
        EXPECT_EQ(uncaught.texts, c.uncaught);
    }
}

TEST(StartDetachedShown, ACancellationIsLoggedAsStopped) {
    test::ShellFixture fixture;
    UncaughtErrors uncaught;
    test::LogCapture log;
    // Throws before its first suspension, so the failure is there as soon as the work starts. The
    // co_return is never reached but makes the lambda a coroutine: without it the exception would
    // leave the call itself, before there was a task to hand over.
    startDetachedShown(fixture.context, []() -> QCoro::Task<> {
        throw CancelledError(u"The export was stopped"_s);
        co_return;
    }());
    EXPECT_TRUE(log.contains(u"Stopped: The export was stopped"_s));
    EXPECT_TRUE(fixture.shown->shown.isEmpty());
}

TEST(StartDetachedShown, WorkThatOutlivesItsContextAndPresenterIsStillLogged) {
    auto fixture = std::make_unique<test::ShellFixture>();
    UncaughtErrors uncaught;
    // A weak pointer, so that the test does not keep alive the presenter it wants to see go.
    std::weak_ptr<test::RecordingErrorPresenter> presenter = fixture->shown;
    OneShot<void> gate;
    startDetachedShown(fixture->context, failAfter(gate, [] { throw Failure(u"late"_s); }));
    // The coroutine is suspended at this point. When it fails later, neither context nor presenter
    // is there to use, and the log is the one place left for its text.
    fixture.reset();
    ASSERT_TRUE(presenter.expired());
    gate.setValue();
    QCoreApplication::processEvents();
    EXPECT_EQ(uncaught.texts, QStringList{u"late"_s});
}

class SnackBarTest : public ::testing::Test {
protected:
    SnackBarTest() {
        window.resize(771, 823);
        // The bars stay until the test lets time pass.
        clock.holdAfter(0);
    }

    // Searches the whole tree below the window by object name. isVisible() is false while a parent
    // is hidden, so the window has to be shown before bars are counted.
    QList<QLabel *> visibleBars() const {
        QList<QLabel *> bars;
        for (QLabel *bar : window.findChildren<QLabel *>(u"snackBar"_s)) {
            if (bar->isVisible()) {
                bars << bar;
            }
        }
        return bars;
    }

    // Declared before the window, so it outlives the window and the bars in it.
    test::FakeClock clock;
    QWidget window;
};

TEST_F(SnackBarTest, ShowsTheLatestFailureAlongTheBottomOfTheWindow) {
    test::showForInput(window);
    SnackBarPresenter presenter(window, clock);
    presenter.present(u"The first failure"_s);
    presenter.present(u"The local server could not be reached"_s);
    test::flushDeletes();

    const QList<QLabel *> bars = visibleBars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->text(), u"The local server could not be reached"_s);
    EXPECT_TRUE(window.rect().contains(bars.first()->geometry()));
    // The bar's geometry is in the window's coordinates, so its top edge has to lie in the lower
    // half.
    EXPECT_GT(bars.first()->geometry().top(), window.height() / 2);
    // Each bar's time runs on the clock.
    EXPECT_EQ(clock.delays(), (std::vector{SnackBarPresenter::kShownFor, SnackBarPresenter::kShownFor}));
}

TEST_F(SnackBarTest, ABarGoesWhenItsTimeIsUp) {
    // Unlike the fixture's clock this one is not told to hold, so the bar's time passes without
    // further help.
    test::FakeClock passing;
    test::showForInput(window);
    SnackBarPresenter presenter(window, passing);
    presenter.present(u"Gone soon"_s);
    test::flushDeletes();
    EXPECT_TRUE(visibleBars().isEmpty());
}

// Names and error texts reach the bar from outside: markup stays text, and each caller's colour
// and time hold for its own bar.
TEST_F(SnackBarTest, TheHostShowsPlainTextInTheCallersColourForTheCallersTime) {
    test::showForInput(window);
    // The bar is asked for from a widget inside the window, but must become a child of the window
    // itself.
    auto *inner = new QWidget(&window);
    const QString text = u"Import session \"<b>Song</b>\" failed: <i>x</i>"_s;
    showSnackBar(inner, SnackBar{text, std::chrono::milliseconds(3000), QColor(0xFFFF453A)}, clock);
    test::flushDeletes();

    QLabel *bar = shownSnackBar(inner);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &window);
    EXPECT_EQ(bar->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar->text(), text);
    EXPECT_TRUE(bar->styleSheet().contains(cssColor(QColor(0xFFFF453A)))) << bar->styleSheet().toStdString();
    EXPECT_EQ(clock.delays(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(3000)}));
    EXPECT_EQ(visibleBars().size(), 1);
}

// A pop-up is a window of its own over the app's: a failure shown beneath it is never seen.
TEST_F(SnackBarTest, AFailureShowsOnThePopUpOpenOverTheWindowAndOnlyThere) {
    enum class Over { nothing, thisWindow, anotherWindow };
    struct Case {
        const char *what;
        Over popupOver;
        bool onPopup;
    };
    const Case cases[] = {
        {"no pop-up", Over::nothing, false},
        {"a pop-up over the window", Over::thisWindow, true},
        {"a pop-up over another window", Over::anotherWindow, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::showForInput(window);
        QWidget other;
        SnackBarPresenter presenter(window, clock);
        // Leaves a bar on the window before any pop-up opens, so the next failure has an old one
        // to replace.
        presenter.present(u"Shown before"_s);
        std::unique_ptr<PopupBackdrop> popup;
        if (c.popupOver != Over::nothing) {
            // The pop-up hangs on a widget inside the window, so whose pop-up it is has to be
            // worked out from that widget's window.
            auto *anchor = new QWidget(c.popupOver == Over::thisWindow ? &window : &other);
            popup = std::make_unique<PopupBackdrop>(new QLabel(u"Samply"_s), anchor);
            popup->open();
        }

        presenter.present(u"No keyring to keep the Samply token in"_s);
        test::flushDeletes();

        QLabel *bar = presenter.bar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), u"No keyring to keep the Samply token in"_s);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->window(), c.onPopup ? static_cast<QWidget *>(popup.get()) : &window);
        // Never a second bar left behind under the pop-up.
        const QList<QLabel *> bars = visibleBars();
        // visibleBars() may also find a bar inside a pop-up that belongs to the window, so the
        // count takes only those whose own window is the main one.
        EXPECT_EQ(std::count_if(bars.begin(), bars.end(), [&](QLabel *shown) { return shown->window() == &window; }),
                  c.onPopup ? 0 : 1);
        if (popup) {
            popup->reject();
        }
    }
}

TEST_F(SnackBarTest, AFailureAfterTheWindowIsGoneIsLogged) {
    auto gone = std::make_unique<QWidget>();
    SnackBarPresenter presenter(*gone, clock);
    // The presenter was given a reference, so it has to find out by itself that the window has
    // gone.
    gone.reset();
    test::LogCapture log;
    presenter.present(u"Nowhere to show this"_s);
    EXPECT_TRUE(log.contains(u"No window to show this failure: Nowhere to show this"_s));
}

} // namespace
} // namespace kavrin
