/*
 * Shows the update notice in a real window and works it through mouse clicks and a manual clock.
 * NoticeRun supplies the window, the navigator the notice is shown through, and a restart callback
 * that counts its calls and then waits for an answer the test gives. That makes it possible to
 * look at the notice while a restart is pending, after it succeeded and after it failed. Time
 * moves only when a test advances the clock, so the 1200 seconds pass at once.
 */
#include "app/update_notice.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "fake_clock.h"
#include "run_task.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "widget_harness.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

struct NoticeRun {
    test::InstalledTheme theme;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    QWidget window;
    NavigatorKey rootKey;
    // The window owns the navigator as its child; the raw pointer is kept so that a test can
    // delete it early.
    Navigator *navigator = new Navigator(&rootKey, &window);
    int restarts = 0;
    std::optional<OneShot<void>> answer;

    NoticeRun() {
        window.resize(800, 600);
        test::showForInput(window);
    }
    NoticeRun(const NoticeRun &) = delete;
    NoticeRun &operator=(const NoticeRun &) = delete;
    // A restart still waiting for its answer is called off and ends before the window goes.
    ~NoticeRun() {
        if (answer) {
            answer->setException(std::make_exception_ptr(CancelledError("The test ended.")));
        }
        QCoreApplication::processEvents();
    }

    bool show() {
        // The callback copies the one-shot before waiting, so a test may put a new one into
        // `answer` later. `answer` must be filled before Restart Now is pressed, because the
        // callback dereferences it unchecked.
        return rootViewUpdateNotice(rootKey, clock)([this]() -> QCoro::Task<> {
            ++restarts;
            const OneShot<void> shot = *answer;
            co_await shot.wait();
        });
    }

    // Returns the first visible button with this label, or null when none is shown; hidden ones
    // are passed over.
    ZeltaTextButton *button(const QString &label) {
        for (auto *b : window.findChildren<ZeltaTextButton *>()) {
            if (b->label() == label && b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    }
};

TEST(UpdateNotice, SitsBottomRightWithItsTextsAndStaysFor1200Seconds) {
    NoticeRun run;
    ASSERT_TRUE(run.show());
    QLabel *bar = shownSnackBar(&run.window);
    ASSERT_NE(bar, nullptr);
    // In the window 800 wide the bar starts at 360 and ends within 40 pixels of the right edge.
    EXPECT_EQ(bar->geometry().left(), 360);
    EXPECT_LT(run.window.width() - bar->geometry().right(), 40);
    EXPECT_GT(bar->geometry().top(), 300);
    QStringList texts;
    for (auto *label : bar->findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_EQ(texts, (QStringList{u"New update available!"_s,
                                  u"Restart the app now to discover all the new features, or wait until the next launch."_s}));
    // Everything of it shows inside the bar.
    for (QWidget *part : {static_cast<QWidget *>(bar->findChildren<QLabel *>().last()),
                          static_cast<QWidget *>(run.button(u"Restart Now"_s))}) {
        // Moves the part's rectangle into the bar's coordinates, since a child's own geometry is
        // relative to its direct parent, which need not be the bar.
        const QRect inBar(part->mapTo(bar, QPoint(0, 0)), part->size());
        EXPECT_TRUE(bar->rect().contains(inBar)) << inBar.y() << " " << inBar.height() << " in " << bar->height();
    }
    // QRect::bottom() is the last row inside the rectangle. With a height of 600 the bar ends at
    // row 583, which leaves rows 584 to 599, a margin of 16 pixels.
    EXPECT_EQ(bar->geometry().bottom(), run.window.height() - 17);
    EXPECT_EQ(run.button(u"Dismiss"_s)->variant(), ZeltaTextButtonVariant::secondary);
    EXPECT_EQ(run.button(u"Restart Now"_s)->variant(), ZeltaTextButtonVariant::primary);
    EXPECT_EQ(run.button(u"Restart Now"_s)->size(), Sizes::sm);

    // One second short of the limit the bar must still be there; the next second completes the
    // 1200.
    run.clock.advance(1199s);
    QCoreApplication::processEvents();
    EXPECT_NE(shownSnackBar(&run.window), nullptr);
    run.clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(&run.window) == nullptr; }));
}

TEST(UpdateNotice, DismissHidesItAndChangesNothingElse) {
    NoticeRun run;
    ASSERT_TRUE(run.show());
    QTest::mouseClick(run.button(u"Dismiss"_s), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(&run.window) == nullptr; }));
    EXPECT_EQ(run.restarts, 0);
}

TEST(UpdateNotice, RestartNowWaitsForTheInstallOnceThenHides) {
    NoticeRun run;
    run.answer.emplace();
    ASSERT_TRUE(run.show());
    QTest::mouseClick(run.button(u"Restart Now"_s), Qt::LeftButton);
    QTest::mouseClick(run.button(u"Restart Now"_s), Qt::LeftButton); // while the first one waits
    QCoreApplication::processEvents();
    // The second click came while the first restart was waiting, so it must not start another.
    EXPECT_EQ(run.restarts, 1);
    EXPECT_NE(shownSnackBar(&run.window), nullptr);
    run.answer->setValue();
    ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(&run.window) == nullptr; }));
}

TEST(UpdateNotice, AFailedRestartIsAnUncaughtErrorAndTheNoticeStays) {
    NoticeRun run;
    run.answer.emplace();
    QStringList uncaught;
    // The failure surfaces through the process-wide handler, so the test puts its own in place and
    // hands the previous one back afterwards.
    const auto previous = setUncaughtErrorHandler([&](const QString &text, const QString &) { uncaught << text; });
    ASSERT_TRUE(run.show());
    QTest::mouseClick(run.button(u"Restart Now"_s), Qt::LeftButton);
    run.answer->setException(std::make_exception_ptr(Failure(u"The manager app could not be reached"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return !uncaught.isEmpty(); }));
    setUncaughtErrorHandler(previous);
    EXPECT_TRUE(uncaught.first().contains(u"could not be reached"_s));
    EXPECT_NE(shownSnackBar(&run.window), nullptr);
    // And it can be pressed again.
    run.answer.emplace();
    // The fresh one-shot replaces the one that has already failed, so this restart waits again and
    // the count goes to 2.
    QTest::mouseClick(run.button(u"Restart Now"_s), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(run.restarts, 2);
}

TEST(UpdateNotice, NoNoticeOnceTheRootViewIsGone) {
    NoticeRun run;
    // Deleting the navigator also takes it out of the window's children, so the window does not
    // delete it again. show() then has no navigator to use and reports false.
    delete run.navigator;
    EXPECT_FALSE(run.show());
    EXPECT_EQ(shownSnackBar(&run.window), nullptr);
}

} // namespace
} // namespace kavrin
