/*
 * Drives the English-language warning for Pro Tools through real windows and input events. A
 * fixture pushes a base page on a root navigator, and `open()` starts the wait that an engine
 * would sit in. The tests then look at the dialog on top of that page, dismiss it and check three
 * things together: the wait has ended, the dialog object is gone and the navigator is back at
 * depth 1. Closing runs through the event loop, so those checks spin rather than read the state
 * straight after the input.
 */
#include "ui/shell/pro_tools_english_dialog.h"

#include "popup_calls.h"
#include "run_task.h"
#include "screenshot.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString firstParagraph = u"Zelta automates Pro Tools through its English menu names, so automation can't run "
                               u"while Pro Tools is set to another language."_s;
const QString secondParagraph =
    u"Set Pro Tools to English (System Settings \u2192 General \u2192 Language & Region, add Pro Tools under "
    u"\u201CApplications\u201D and choose English \u2014 or change your Mac's language), then restart Pro Tools "
    u"and try again."_s;

// Member order matters here: `window` is declared after `context`, so it is destroyed first and
// takes its child navigator with it while the navigator key in `context` still exists.
struct EnglishDialogFixture : ::testing::Test {
    EnglishDialogFixture() {
        window.resize(900, 600);
        // The base page makes the depth 1 before the dialog opens, which is the depth the tests
        // expect again after it closes.
        navigator->push(new QWidget);
    }

    // Opens the dialog as an engine would; `done()` holds once its wait ends.
    void open() { calls.start(showProToolsEnglishDialog(context)); }
    bool done() const { return calls.finished(); }

    // Looked up afresh on each call and null while no dialog is up. `card()` and `label()`
    // dereference the result, so call them only while the dialog exists.
    ProToolsEnglishDialog *dialog() const { return window.findChild<ProToolsEnglishDialog *>(); }
    QWidget *card() const { return dialog()->findChild<QWidget *>(u"card"_s); }
    QLabel *label(const QString &name) const { return dialog()->findChild<QLabel *>(name); }

    test::InstalledTheme theme;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    QWidget window;
    Navigator *navigator = new Navigator(&context.navigatorKey, &window);
    test::PopupCalls calls;
};

using ProToolsEnglishDialogTest = EnglishDialogFixture;

TEST_F(ProToolsEnglishDialogTest, ShowsTheWarningOverTheWholeWindowUntilOk) {
    test::showForInput(window);
    open();
    ASSERT_NE(dialog(), nullptr);
    // The navigator deletes the dialog after it closes. A QPointer turns null at that moment,
    // where a plain pointer would dangle and could not show that the dialog went.
    QPointer<ProToolsEnglishDialog> shown = dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.data()));
    EXPECT_EQ(navigator->top().widget, shown.data()) << "it is a route of the root navigator";

    EXPECT_EQ(label(u"title"_s)->text(), u"Set Pro Tools to English"_s);
    QLabel *body = label(u"message"_s);
    // The two paragraphs live in one label, with an empty line between them.
    EXPECT_EQ(body->text(), firstParagraph + u"\n\n"_s + secondParagraph);
    // Plain text keeps QLabel from guessing at markup in the message.
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    EXPECT_EQ(body->width(), 460);
    EXPECT_EQ(body->font().pixelSize(), 14);
    const auto buttons = card()->findChildren<ZeltaTextButton *>();
    // An assertion that stops the test, because `front()` on an empty list is undefined.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->label(), u"OK"_s);

    EXPECT_EQ(shown->geometry(), window.geometry());
    // The card's geometry is relative to its parent, so it is compared with `rect()`, which starts
    // at 0,0, and not with the dialog's own `geometry()`.
    EXPECT_EQ(card()->geometry().center(), shown->rect().center());
    window.resize(1100, 700);
    EXPECT_EQ(shown->geometry(), window.geometry()) << "it follows the window";

    // The card: the surface colour, its corners rounded off; around it the window, dimmed by the
    // pop-up itself, opaque, so that it looks the same where no compositor blends windows.
    const QColor surface = themeOf(shown).colorScheme.surface;
    const QImage drawn = shown->grab().toImage();
    QPixmap dimmedWindow = window.grab();
    // The expected backdrop is built by hand: the window's own picture with the barrier colour
    // painted over it. The temporary painter ends with this statement, before `toImage()` reads
    // the pixmap.
    QPainter(&dimmedWindow).fillRect(dimmedWindow.rect(), PopupBackdrop::kBarrierColor);
    const QImage dimmed = dimmedWindow.toImage();
    const QRect box = card()->geometry();
    // One pixel below the middle of the top edge is already card, and so is the point 10 pixels in
    // from the corner on both axes, which lies inside the curve.
    EXPECT_EQ(drawn.pixelColor(box.center().x(), box.top() + 1), surface);
    EXPECT_EQ(drawn.pixelColor(box.topLeft() + QPoint(10, 10)), surface);
    // Three points that must show the dimmed window: the card's corner pixel cut away by the
    // rounding, a point 5 pixels left of the card, and one near the window's own corner. With a
    // radius of 8, for instance, the point (1,1) is about 9.9 from the centre of the arc and so
    // falls outside it.
    for (const QPoint at : {box.topLeft() + QPoint(1, 1), QPoint(box.left() - 5, box.center().y()), QPoint(3, 3)}) {
        EXPECT_EQ(drawn.pixelColor(at), dimmed.pixelColor(at)) << at.x() << "," << at.y();
        EXPECT_EQ(drawn.pixelColor(at).alpha(), 255);
    }

    // Grabbing the window does not include the pop-up, so the picture is put together from both.
    QPixmap shot = window.grab();
    QPainter(&shot).drawPixmap(0, 0, shown->grab());
    test::saveScreenshot(shot, u"pro-tools-english-dialog.png"_s);

    // Neither the resize nor the grabs may have ended the wait; the click on "OK" below is what
    // does.
    EXPECT_FALSE(done());
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); })) << "the navigator lets it go";
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(ProToolsEnglishDialogTest, ClicksOnTheCardKeepItOpen) {
    test::showForInput(window);
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()));
    const QRect box = card()->geometry();
    // Points near two corners of the card and at its centre, in the dialog's coordinates, which is
    // where a wrong hit test for "outside the card" would show.
    for (const QPoint point : {box.topLeft() + QPoint(12, 12), box.center(), box.bottomRight() - QPoint(30, 4)}) {
        QTest::mouseClick(dialog(), Qt::LeftButton, {}, point);
        // A close that was merely queued gets its turn here, so the checks below would notice it.
        QCoreApplication::processEvents();
        ASSERT_NE(dialog(), nullptr) << point.x() << "," << point.y();
        EXPECT_TRUE(dialog()->isVisible());
    }
    EXPECT_FALSE(done());
}

// Each way a user dismisses it: where on the dialog they click, or a key.
struct Dismissal {
    // Becomes the last part of the test's name, so GoogleTest accepts only letters, digits and
    // underscores, without spaces.
    const char *name;
    // `card` is the card's rectangle as laid out when the dialog is exposed, so the clicks can be
    // placed relative to its edges.
    std::function<void(ProToolsEnglishDialog &dialog, QRect card)> act;
};

// GoogleTest's way to add parameters to an existing fixture: `::testing::Test` comes in through
// EnglishDialogFixture, and WithParamInterface adds `GetParam()`.
struct Dismissals : EnglishDialogFixture, ::testing::WithParamInterface<Dismissal> {};

TEST_P(Dismissals, CloseItAndEndTheWait) {
    test::showForInput(window);
    open();
    ASSERT_NE(dialog(), nullptr);
    QPointer<ProToolsEnglishDialog> shown = dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.data()));
    GetParam().act(*shown, card()->geometry());
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(navigator->depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ProToolsEnglishDialog, Dismissals,
    ::testing::Values(
        Dismissal{"ClickInTheCorner",
                  [](auto &dialog, QRect) { QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(3, 3)); }},
        Dismissal{"ClickJustLeftOfTheCard",
                  [](auto &dialog, QRect card) {
                      // Two pixels left of the card's first column, so just on the backdrop.
                      QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(card.left() - 2, card.center().y()));
                  }},
        Dismissal{"ClickJustBelowTheCard",
                  [](auto &dialog, QRect card) {
                      // `bottom()` of a QRect is the last row inside it: with a card from 100 to
                      // 299, the click lands on row 302, the third row below.
                      QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(card.center().x(), card.bottom() + 3));
                  }},
        Dismissal{"Escape", [](auto &dialog, QRect) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        // "OK" has the focus.
        Dismissal{"Enter", [](auto &dialog, QRect) { QTest::keyClick(dialog.focusWidget(), Qt::Key_Return); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProToolsEnglishDialogTest, WithoutARootNavigatorItCompletesAtOnce) {
    // Deleting it by hand also takes it out of the window's children, so the window does not
    // delete it a second time.
    delete navigator;
    open();
    // The caller is waiting on this task, so with nowhere to put the dialog it must still finish,
    // or an engine would hang.
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    EXPECT_EQ(window.findChild<ProToolsEnglishDialog *>(), nullptr);
}

} // namespace
} // namespace kavrin
