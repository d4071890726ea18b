/*
 * Lays out dialogs made with a DialogBuilder, most of them over a PopupBackdrop and one on a bare
 * QDialog, and checks their geometry, text, results and drawn pixels. The fixture holds the theme
 * and the window below; open() builds the standard alert, keeps it in `dialog` and records the
 * code of finished() in `result`. Tests that run several cases open the alert anew for each, so
 * they close and delete the last one first. The picture tests give the window its background
 * before they open a pop-up, then compare what the pop-up draws with the dimmed image of that
 * window.
 */
#include "ui/shell/dialog_builder.h"

#include "ui/controls/zelta_text_button.h"
#include "ui/shell/popup_backdrop.h"
#include "ui/theme/zelta_font.h"
#include "widget_harness.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

constexpr int kTextWidth = 360;
constexpr int kButtonWidth = 100;
// Left, top, right, bottom. The four values differ, so a side that is mixed up with another moves
// something the tests measure.
const QMargins kPadding{24, 20, 28, 16};

// A pop-up built as the app's alerts are: a title, a message and "Cancel" / "Confirm" in a row.
struct DialogBuilderTest : ::testing::Test {
    // The alert's card is 24 + 360 + 28 = 412 wide, which leaves 194 pixels of window on either
    // side and keeps the press at (5, 5) off the card.
    DialogBuilderTest() { window.resize(800, 600); }
    ~DialogBuilderTest() override {
        // Runs in the destructor's body, while `result`, which the finished() handler writes,
        // still exists. A test that has deleted its dialog leaves the pointer null, and then both
        // steps do nothing.
        if (dialog) {
            dialog->reject();
        }
        delete dialog.data();
    }

    // The ASSERT at the end returns from this helper only: the test that called it carries on,
    // with the failure recorded. Showing the window comes first, since the pop-up opens over it.
    void open(Qt::Alignment alignment = Qt::AlignRight) {
        test::showForInput(window);
        dialog = new PopupBackdrop(new DialogCard(12), &window);
        // Markup in a name must show as typed.
        dialog->setWindowTitle(u"Delete <b>Drums</b>?"_s);
        DialogBuilder build(*dialog, {.padding = kPadding, .spacing = 16});
        // No text is passed here: the title label is expected to show the dialog's window title,
        // set above.
        build.addTitle(zeltaFont(22, QFont::DemiBold), kTextWidth);
        build.addMessage(u"The print <i>Drums</i> goes for good."_s, zeltaFont(14), kTextWidth);
        // The first string is the object name that button(name) finds the control by, the second
        // is what the user reads. The result code is what finished() carries after a press.
        build.addButtonRow({build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                         QDialog::Rejected, kButtonWidth),
                            build.button(u"confirm"_s, u"Confirm"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                         QDialog::Accepted, kButtonWidth)},
                           12, alignment);
        // The dialog is also the connection's context, so the handler goes with it. It runs for
        // every close, the reject() of the clean-up included.
        QObject::connect(dialog, &QDialog::finished, dialog, [this](int code) { result = code; });
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    }

    // Gives the window `background` and returns it as a pop-up over it shows it: dimmed.
    QImage dimmedWindowOn(const QBrush &background) {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setBrush(QPalette::Window, background);
        window.setPalette(palette);
        // A grab draws the window and its child widgets but no other window, so a pop-up that is
        // open over it does not get into the picture.
        QImage dimmed = window.grab().toImage();
        // The painter is a temporary that ends with this statement, so it has let go of the image
        // before that is returned.
        QPainter(&dimmed).fillRect(dimmed.rect(), PopupBackdrop::kBarrierColor);
        return dimmed;
    }

    // This and the two look-ups below go through `dialog`, so open() or the test itself must have
    // set it. The look-ups give null when the card holds no child of that name and type.
    QWidget *card() const { return dialog->content(); }
    QLabel *label(const QString &name) const { return card()->findChild<QLabel *>(name); }
    ZeltaTextButton *button(const QString &name) const { return card()->findChild<ZeltaTextButton *>(name); }

    // Declared first, so it is in place before the window is made and outlives it.
    test::InstalledTheme theme;
    QWidget window;
    // Turns null when the dialog is deleted, whoever deletes it, which lets the clean-up tell
    // whether there is still one to close.
    QPointer<PopupBackdrop> dialog;
    // Empty for as long as no finished() has come, which sets "still open" apart from "rejected".
    std::optional<int> result;
};

TEST_F(DialogBuilderTest, ShowsTheTitleMessageAndButtonsAsPlainTextInTheThemesColours) {
    open();
    const ZeltaTheme colours = themeOf(&window);
    QLabel *title = label(u"title"_s);
    QLabel *message = label(u"message"_s);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(title->text(), u"Delete <b>Drums</b>?"_s);
    EXPECT_EQ(message->text(), u"The print <i>Drums</i> goes for good."_s);
    for (QLabel *text : {title, message}) {
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_TRUE(text->wordWrap());
        EXPECT_EQ(text->width(), kTextWidth);
        EXPECT_EQ(text->x(), kPadding.left());
    }
    EXPECT_EQ(title->palette().color(QPalette::WindowText), colours.colorScheme.onSurface);
    EXPECT_EQ(message->palette().color(QPalette::WindowText), colours.colorScheme.onSurfaceVariant);
    EXPECT_EQ(title->y(), kPadding.top());
    // bottom() is the last row inside a rectangle, so the next free row is one further. A title 30
    // high at y 20 has its bottom at 49, and the message then starts at 49 + 1 + 16 = 66.
    EXPECT_EQ(message->y(), title->geometry().bottom() + 1 + 16);

    const QStringList labels{button(u"cancel"_s)->label(), button(u"confirm"_s)->label()};
    EXPECT_EQ(labels, (QStringList{u"Cancel"_s, u"Confirm"_s}));
    EXPECT_EQ(button(u"cancel"_s)->width(), kButtonWidth);
    // The card is as large as its column and lies in the middle of the window.
    EXPECT_EQ(card()->width(), kPadding.left() + kTextWidth + kPadding.right());
    // The button row is the last thing in the column, so only the bottom padding of 16 follows it.
    EXPECT_EQ(card()->height(), button(u"confirm"_s)->geometry().bottom() + 1 + kPadding.bottom());
    EXPECT_EQ(card()->geometry().center(), dialog->rect().center());
}

TEST_F(DialogBuilderTest, TheButtonRowSitsRightOrCentred) {
    const struct {
        const char *what;
        Qt::Alignment alignment;
    } cases[] = {{"right", Qt::AlignRight}, {"centred", Qt::AlignHCenter}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.alignment);
        const QRect cancel = button(u"cancel"_s)->geometry();
        const QRect confirm = button(u"confirm"_s)->geometry();
        EXPECT_EQ(confirm.left() - cancel.right() - 1, 12) << "the row's spacing";
        // The space left in the 360 wide column on either side of the buttons. The row takes 100 +
        // 12 + 100 = 212, so 148 remain: all of it before the row when it sits right, 74 on each
        // side when it is centred.
        const int before = cancel.left() - kPadding.left();
        const int after = card()->width() - kPadding.right() - confirm.right() - 1;
        if (c.alignment == Qt::AlignRight) {
            EXPECT_EQ(after, 0);
            EXPECT_GT(before, 0);
        } else {
            // An odd remainder cannot be split evenly, so the sides may differ by one pixel.
            EXPECT_LE(std::abs(before - after), 1) << before << " / " << after;
        }
        dialog->reject();
        // Without this the next open() would point `dialog` at a new pop-up and leave this one
        // behind on the same window.
        delete dialog.data();
    }
}

// Each way out, and a press on the card, which is no way out.
TEST_F(DialogBuilderTest, ItsButtonsEscapeAndAPressOutsideCloseItWithTheirResult) {
    const struct {
        const char *what;
        std::function<void(DialogBuilderTest &)> act;
        // Empty where the action must leave the dialog open, without any finished() at all.
        std::optional<int> result;
    } cases[] = {
        {"Confirm", [](DialogBuilderTest &t) { QTest::mouseClick(t.button(u"confirm"_s), Qt::LeftButton); },
         QDialog::Accepted},
        {"Cancel", [](DialogBuilderTest &t) { QTest::mouseClick(t.button(u"cancel"_s), Qt::LeftButton); },
         QDialog::Rejected},
        {"Escape", [](DialogBuilderTest &t) { QTest::keyClick(t.dialog.data(), Qt::Key_Escape); }, QDialog::Rejected},
        {"outside",
         [](DialogBuilderTest &t) { QTest::mouseClick(t.dialog.data(), Qt::LeftButton, {}, QPoint(5, 5)); },
         QDialog::Rejected},
        {"on the card",
         [](DialogBuilderTest &t) {
             // Aimed at the backdrop in its own coordinates, so it is the position that makes this
             // a press on the card. Six pixels in from both edges is inside the rounded corner
             // too: about 8.5 from the centre of an arc of radius 12.
             QTest::mouseClick(t.dialog.data(), Qt::LeftButton, {}, t.card()->geometry().topLeft() + QPoint(6, 6));
         },
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The reject() that ends each turn reports a result as well. Left in place, it would make
        // the "on the card" case look closed.
        result.reset();
        open();
        c.act(*this);
        QCoreApplication::processEvents();
        EXPECT_EQ(result, c.result);
        // Closing hides the dialog and does not delete it, so it can still be asked here.
        EXPECT_EQ(dialog->isVisible(), !c.result.has_value());
        dialog->reject();
        delete dialog.data();
    }
}

// A dialog that sizes its card keeps that size, however little its column holds.
TEST_F(DialogBuilderTest, ACardOfItsOwnSizeKeepsIt) {
    test::showForInput(window);
    dialog = new PopupBackdrop(new DialogCard(16), &window);
    dialog->setWindowTitle(u"Print settings"_s);
    DialogBuilder build(*dialog, {.spacing = 6, .size = QSize(520, 400)});
    build.addTitle(zeltaFont(20, QFont::DemiBold), 200);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    EXPECT_EQ(card()->size(), QSize(520, 400));
    // No padding was given to the builder, so this is its default at the left and the top.
    EXPECT_EQ(label(u"title"_s)->pos(), QPoint(24, 24));
}

// A card taller than a small window is kept inside it (the foot of the print settings, its
// Location card, was cut off out of reach), and takes its own size again once there is room.
TEST_F(DialogBuilderTest, ACardTallerThanTheWindowFitsInsideItUntilThereIsRoom) {
    // The card asks for 800 by 800: its width fits into 900, its height cannot fit into 560.
    window.resize(900, 560);
    test::showForInput(window);
    dialog = new PopupBackdrop(new DialogCard(16), &window);
    dialog->setWindowTitle(u"Print settings"_s);
    DialogBuilder build(*dialog, {.spacing = 6, .size = QSize(800, 800)});
    build.addTitle(zeltaFont(20, QFont::DemiBold), 200);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    const QRect inside = dialog->rect().adjusted(PopupBackdrop::kWindowMargin, PopupBackdrop::kWindowMargin,
                                                 -PopupBackdrop::kWindowMargin, -PopupBackdrop::kWindowMargin);
    EXPECT_TRUE(inside.contains(card()->geometry())) << card()->geometry().height();
    // Just the height gives way; a width that has room is left as it was asked for.
    EXPECT_EQ(card()->width(), 800);

    // Now 50 pixels are free above and below an 800 high card. The pop-up has to follow the
    // window's new size for the card to grow back.
    window.resize(1000, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(card()->size(), QSize(800, 800));
}

// Pop-ups over one window share its dimmed picture: each shows the window as it is when it
// opens, one after another or one over another, and one closing leaves the others' picture.
TEST_F(DialogBuilderTest, EachPopUpShowsTheWindowAsItIsWhenItOpens) {
    test::showForInput(window);
    const QPoint corner(3, 3);
    // Also repaints the window in that colour, so each call changes what the next pop-up finds
    // below it.
    const auto dimmedWindow = [&](QColor colour) { return dimmedWindowOn(colour).pixelColor(corner); };
    const auto drawn = [&](PopupBackdrop &popup) { return popup.grab().toImage().pixelColor(corner); };
    // Returns a value, so it can only use EXPECT: an ASSERT needs a function that returns nothing.
    const auto openOne = [this] {
        auto popup = std::make_unique<PopupBackdrop>(new DialogCard(12), &window);
        popup->content()->setFixedSize(120, 80);
        popup->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popup.get()));
        return popup;
    };

    const QColor red = dimmedWindow(Qt::darkRed);
    auto first = openOne();
    EXPECT_EQ(drawn(*first), red);
    first->reject();
    first.reset();

    const QColor blue = dimmedWindow(Qt::darkBlue);
    auto second = openOne();
    EXPECT_EQ(drawn(*second), blue) << "not the picture the first pop-up was drawn over";
    // The window changes while the second pop-up is still open over it, so the picture the second
    // was opened with is now out of date.
    const QColor green = dimmedWindow(Qt::darkGreen);
    auto third = openOne();
    EXPECT_EQ(drawn(*third), green);
    third->reject();
    third.reset();
    // The picture is shared, so the one taken for the third pop-up now serves the second as well:
    // green, no longer the blue it opened with.
    EXPECT_EQ(drawn(*second), green) << "the second still draws the window below";
    second->reject();
}

// The dimmed window shows all around the card, its rounded corners included, up to the last
// column of a window whose width is no multiple of four; the card's own surface covers the rest.
TEST_F(DialogBuilderTest, TheDimmedWindowShowsAroundTheCardAndInItsCorners) {
    // 803 is 4 * 200 + 3, so the last column, x = 802, lies past the last whole group of four.
    window.resize(803, 601);
    test::showForInput(window);
    const QImage dimmed = dimmedWindowOn(QColor(0x30, 0x90, 0xC0));

    // A local, so it is destroyed at the end of the test, before the fixture's window.
    PopupBackdrop popup(new DialogCard(12), &window);
    popup.content()->setFixedSize(200, 120);
    popup.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    const QImage shot = popup.grab().toImage();
    const QRect card = popup.content()->geometry();
    for (const QPoint at : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() - 1), QPoint(shot.width() - 1, card.center().y()),
                            card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight(),
                            QPoint(card.left() - 1, card.center().y())}) {
        EXPECT_EQ(shot.pixelColor(at), dimmed.pixelColor(at)) << at.x() << "," << at.y();
    }
    EXPECT_EQ(shot.pixelColor(card.center()), themeOf(&popup).colorScheme.surface);
    // At half height the edge is straight, so the surface starts at the card's very first columns,
    // while the pixel at left() - 1, checked above, still belongs to the window.
    EXPECT_EQ(shot.pixelColor(card.left() + 1, card.center().y()), themeOf(&popup).colorScheme.surface);
    popup.reject();
}

// A card that shrinks once open uncovers the window below it: each pixel shows, dimmed, what lies
// at that place in the window, which shades from corner to corner here.
TEST_F(DialogBuilderTest, WhatAShrinkingCardUncoversShowsTheWindowBelowInPlace) {
    test::showForInput(window);
    QLinearGradient shade(0, 0, window.width(), window.height());
    shade.setColorAt(0, QColor(0x10, 0x20, 0xF0));
    shade.setColorAt(1, QColor(0xF0, 0x80, 0x10));
    const QImage dimmed = dimmedWindowOn(shade);

    PopupBackdrop popup(new DialogCard(12), &window);
    popup.content()->setFixedSize(400, 300);
    popup.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    const QRect before = popup.content()->geometry();
    popup.content()->setFixedSize(100, 80);
    QCoreApplication::processEvents();
    ASSERT_EQ(popup.content()->size(), QSize(100, 80));
    const QImage shot = popup.grab().toImage();
    // In the 800 by 600 window the card first spans x 200 to 599 and y 150 to 449, then x 350 to
    // 449 and y 260 to 339. The points, such as (220, 170), lie in the first and outside the
    // second.
    for (const QPoint at : {before.topLeft() + QPoint(20, 20), before.bottomRight() - QPoint(20, 20),
                            QPoint(before.center().x(), before.top() + 30), before.topRight() + QPoint(-5, 5)}) {
        ASSERT_FALSE(popup.content()->geometry().contains(at));
        EXPECT_EQ(shot.pixelColor(at), dimmed.pixelColor(at)) << at.x() << "," << at.y();
    }
    popup.reject();
}

// A dialog without a backdrop is its own card: the column fills it, inside the padding.
TEST_F(DialogBuilderTest, ADialogWithoutABackdropIsItsOwnCard) {
    QDialog plain(&window);
    plain.setWindowTitle(u"Open this link?"_s);
    // The dialog is passed twice, as the dialog to close and as the card to fill.
    DialogBuilder build(plain, plain, {.padding = kPadding, .spacing = 10});
    build.addTitle(zeltaFont(15, QFont::DemiBold), 240);
    QLabel *message = build.addMessage(u"It opens the Export screen."_s, zeltaFont(13), 240);
    // Neither Rejected (0) nor Accepted (1), so a dialog that never finished cannot pass for
    // either.
    int closedWith = -1;
    QObject::connect(&plain, &QDialog::finished, &plain, [&](int code) { closedWith = code; });
    build.addButtonRow({build.button(u"Continue"_s, u"Continue"_s, ZeltaTextButtonVariant::primary, Sizes::md,
                                     QDialog::Accepted)});
    plain.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(plain.findChild<QLabel *>(u"title"_s)->text(), u"Open this link?"_s);
    EXPECT_EQ(message->geometry().topLeft().x(), kPadding.left());
    EXPECT_EQ(plain.width(), kPadding.left() + 240 + kPadding.right());
    QTest::mouseClick(plain.findChild<ZeltaTextButton *>(u"Continue"_s), Qt::LeftButton);
    EXPECT_EQ(closedWith, QDialog::Accepted);
}

} // namespace
} // namespace kavrin
