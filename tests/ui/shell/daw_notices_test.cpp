/*
 * Checks the notice cards laid over the right half of a window: where they sit, which clicks they
 * take, and when they go away. The fixture shows a window with one button in each half and gets
 * the window's DawNotices from DawNotices::of(). Clicks are sent through the window, so the
 * counters on the two buttons tell whether a card let a click through. A card can go by its own
 * buttons, by remove() with its identifier, or with the widget named as its owner, and the
 * remaining cards are expected to centre themselves again each time.
 */
#include "ui/shell/daw_notices.h"

#include "shell_fixture.h"
#include "widget_harness.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A window with a button in each half, as a page would have, and the notices over it.
class DawNoticesTest : public ::testing::Test {
protected:
    DawNoticesTest() {
        window.resize(900, 600);
        left = new QPushButton(u"Left"_s, &window);
        left->setGeometry(20, 20, 400, 560);
        right = new QPushButton(u"Right"_s, &window);
        right->setGeometry(460, 20, 420, 560);
        QObject::connect(left, &QPushButton::clicked, [this] { ++leftClicks; });
        QObject::connect(right, &QPushButton::clicked, [this] { ++rightClicks; });
        test::showForInput(window);
        notices = DawNotices::of(&window);
    }

    // Through the window, so the click lands on whatever is on top there, as a pointer's would.
    void clickAt(QPoint point) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point); }
    void press(QWidget *card, const QString &button) {
        QWidget *target = card->findChild<QWidget *>(button);
        // Ends only this helper; the test that called it goes on, already marked as failed.
        ASSERT_NE(target, nullptr) << button.toStdString();
        clickAt(target->mapTo(&window, target->rect().center()));
    }

    // Every card in the right half, none overlapping, in order, the stack centred vertically.
    void expectStackedInRightHalf() {
        const QList<QWidget *> cards = notices->cards();
        ASSERT_FALSE(cards.isEmpty());
        // The width is taken as the remainder, so an odd window loses no pixel: 901 wide gives a
        // half from 450 that is 451 wide.
        const QRect rightHalf(window.width() / 2, 0, window.width() - window.width() / 2, window.height());
        for (int i = 0; i < cards.size(); ++i) {
            SCOPED_TRACE(i);
            const QRect box = cards[i]->geometry();
            EXPECT_TRUE(cards[i]->isVisible());
            EXPECT_TRUE(rightHalf.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
            EXPECT_NEAR(box.center().x(), rightHalf.center().x(), 1);
            if (i > 0) {
                // QRect's bottom is the last row inside the card, so a card ending at 299 may be
                // followed by one starting at 300.
                EXPECT_GT(box.top(), cards[i - 1]->geometry().bottom());
            }
        }
        const int above = cards.front()->geometry().top();
        // The 1 accounts for that inclusive bottom. In a window 600 high, a card from 250 to 349
        // has 250 rows above it and 599 - 349 = 250 below.
        const int below = window.height() - 1 - cards.back()->geometry().bottom();
        EXPECT_NEAR(above, below, 1);
    }

    QWidget window;
    QPushButton *left = nullptr;
    QPushButton *right = nullptr;
    int leftClicks = 0;
    int rightClicks = 0;
    DawNotices *notices = nullptr;
};

TEST_F(DawNoticesTest, LoadingNoticeSitsOverTheRightHalfAndOnlyItTakesClicks) {
    notices->showLoading(u"Reading your DAW settings..hold on."_s, &window);
    ASSERT_EQ(notices->cards().size(), 1);
    QWidget *card = notices->cards().front();
    EXPECT_EQ(card->findChild<QLabel *>(u"dawNoticeText"_s)->text(), u"Reading your DAW settings..hold on."_s);
    ASSERT_NE(card->findChild<QWidget *>(u"dawNoticeSpinner"_s), nullptr);
    EXPECT_TRUE(card->findChild<QWidget *>(u"dawNoticeSpinner"_s)->isVisible());
    expectStackedInRightHalf();

    // Inside the left button, which spans x 20 to 419, and clear of the card.
    clickAt(QPoint(200, 300));
    EXPECT_EQ(leftClicks, 1);
    // Above the card, the right half's own button still answers; on the card, nothing beneath does.
    clickAt(QPoint(card->geometry().center().x(), 40));
    EXPECT_EQ(rightClicks, 1);
    // The right button lies beneath this point too, so a count still at 1 means the card kept the
    // click.
    clickAt(card->geometry().center());
    EXPECT_EQ(rightClicks, 1);
    // Asking again for the same window gives the same object, so callers share one stack of cards.
    EXPECT_EQ(DawNotices::of(&window), notices);
}

TEST_F(DawNoticesTest, ErrorNoticeButtonsRemoveItAndOnlyRetryRetries) {
    struct Case {
        const char *name;
        QString button;
        int retries;
    };
    const Case cases[] = {{"Retry", u"dawNoticeRetry"_s, 1}, {"Cancel", u"dawNoticeCancel"_s, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int retries = 0;
        // Starts at -1 so that a retry that never ran cannot pass for one that saw no cards.
        int upWhenRetried = -1;
        notices->showError(u"Failed to read Pro Tools I/O Setup"_s, u"Make sure Pro Tools is open and accessible"_s,
                           [&] {
                               ++retries;
                               // Counted inside the callback: the card must be gone before the
                               // retry runs, so that a notice raised by the retry does not stack
                               // on the old one.
                               upWhenRetried = int(notices->cards().size());
                           },
                           &window);
        ASSERT_EQ(notices->cards().size(), 1);
        // Guarded because the press may delete the card. The check after it accepts either a
        // deleted card or a hidden one.
        const QPointer<QWidget> card = notices->cards().front();
        EXPECT_EQ(card->findChild<QLabel *>(u"dawNoticeTitle"_s)->text(), u"Failed to read Pro Tools I/O Setup"_s);
        EXPECT_EQ(card->findChild<QLabel *>(u"dawNoticeLine"_s)->text(), u"Make sure Pro Tools is open and accessible"_s);
        EXPECT_TRUE(card->findChild<QWidget *>(u"dawNoticeErrorIcon"_s)->isVisible());
        expectStackedInRightHalf();

        press(card, c.button);
        EXPECT_TRUE(notices->cards().isEmpty());
        EXPECT_TRUE(!card || !card->isVisible());
        EXPECT_EQ(retries, c.retries);
        if (c.retries > 0) {
            EXPECT_EQ(upWhenRetried, 0);
        }
        test::flushDeletes();
    }
}

TEST_F(DawNoticesTest, SeveralNoticesStackAndCloseUpWhenOneGoes) {
    const auto first = notices->showLoading(u"Reading your DAW settings..hold on."_s, &window);
    // An empty retry callback is enough here, as the button is not pressed.
    const auto second = notices->showError(u"Failed to read Pro Tools I/O Setup"_s, u"line"_s, {}, &window);
    notices->showLoading(u"Reading your DAW settings..hold on."_s, &window);
    EXPECT_NE(first, second);
    ASSERT_EQ(notices->cards().size(), 3);
    EXPECT_EQ(notices->cards()[1]->objectName(), u"dawErrorNotice"_s);
    expectStackedInRightHalf();

    notices->remove(second);
    // The identifier is already gone, so the second call must leave the other two cards alone.
    notices->remove(second);
    ASSERT_EQ(notices->cards().size(), 2);
    expectStackedInRightHalf();

    // Nothing but the resize prompts the new layout. The right half then starts at 600, and at 250
    // after the next one, where the cards have only 250 pixels of width.
    window.resize(1200, 800);
    expectStackedInRightHalf();
    window.resize(500, 400);
    expectStackedInRightHalf();
}

TEST_F(DawNoticesTest, AnOwnersNoticesGoWithIt) {
    // A second owner inside the same window, so its cards can be told from the one owned by the
    // window.
    auto *page = new QWidget(&window);
    notices->showLoading(u"Reading your DAW settings..hold on."_s, page);
    notices->showError(u"Failed"_s, u"line"_s, {}, page);
    notices->showLoading(u"kept"_s, &window);
    ASSERT_EQ(notices->cards().size(), 3);

    // The count is checked right after this, with no events run in between, so both of the page's
    // cards must leave the list during the deletion itself.
    delete page;
    ASSERT_EQ(notices->cards().size(), 1);
    EXPECT_EQ(notices->cards().front()->findChild<QLabel *>(u"dawNoticeText"_s)->text(), u"kept"_s);
    expectStackedInRightHalf();
}

} // namespace
} // namespace kavrin
