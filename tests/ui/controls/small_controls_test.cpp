/*
 * Sends synthetic mouse and key input to the small widgets and checks what they report and what
 * they paint. An input test hands its widget, or the window around it, to test::showForInput
 * first, then reads the outcome from accessors, from a QSignalSpy or from a callback that writes
 * into a local. Painted colours are compared with a resting sample taken earlier from the same
 * widget, or with exact ARGB values, so a change to the accent colour shows up here. The menu test
 * shows its popup itself and works on a grabbed image.
 */
#include "ui/controls/custom_circular_button.h"
#include "ui/controls/elegant_toggle.h"
#include "ui/controls/hover_icon_button.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_menu.h"
#include "ui/controls/zelta_menu_search_field.h"
#include "ui/theme/zelta_theme.h"
#include "widget_harness.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(CustomCircularButton, CloseBadgeShowsOnlyWhileHoveredWithShowClose) {
    // The run without showClose proves that hovering alone brings up no badge; the other run
    // proves that showClose does.
    for (const bool showClose : {false, true}) {
        SCOPED_TRACE(showClose ? "showClose" : "no close");
        CustomCircularButton button(2, false, showClose);
        test::showForInput(button);
        const QPoint badge = button.closeBadgeBox().center();
        // This point lies in the widget's bottom row but outside the circle. After the pointer has
        // been over the circle, coming back here must end the hover although it is still within
        // the widget's rectangle.
        QTest::mouseMove(&button, {1, button.height() - 1});
        EXPECT_FALSE(button.isCloseBadgeVisible());
        // The baseline has to be sampled before the pointer enters the circle, because the later
        // check is a comparison with it.
        const QColor badgeResting = test::pixelAt(button, badge);

        QTest::mouseMove(&button, button.circleBox().center());
        EXPECT_TRUE(button.isHovered());
        EXPECT_EQ(button.isCloseBadgeVisible(), showClose);
        // Both sides are booleans: with showClose the pixel must differ from the resting one,
        // without it the pixel must stay the same.
        EXPECT_EQ(test::pixelAt(button, badge) != badgeResting, showClose);

        QTest::mouseMove(&button, {1, button.height() - 1});
        EXPECT_FALSE(button.isHovered());
        EXPECT_FALSE(button.isCloseBadgeVisible());
    }
}

// A tap goes to one signal or the other: the circle emits tapped, the badge closeTapped, and the
// running counts show that neither click raises both.
TEST(CustomCircularButton, TapsReachTheCircleOrTheBadge) {
    CustomCircularButton button(3, true, true);
    test::showForInput(button);
    QSignalSpy tapped(&button, &CustomCircularButton::tapped);
    QSignalSpy closed(&button, &CustomCircularButton::closeTapped);

    QTest::mouseMove(&button, button.circleBox().center());
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.circleBox().center());
    EXPECT_EQ(tapped.count(), 1);

    // The badge overhangs the circle's box and takes the tap there.
    const QPoint overhang = button.closeBadgeBox().topRight();
    // If the circle's box held this point, the click below could not tell whether the badge's own
    // area takes input beyond the circle.
    ASSERT_FALSE(button.circleBox().contains(overhang));
    // The pointer moves onto the badge first, since the badge is shown during hover and the click
    // is meant for a visible one.
    QTest::mouseMove(&button, button.closeBadgeBox().center());
    QTest::mouseClick(&button, Qt::LeftButton, {}, overhang);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(tapped.count(), 1);

    // The box's corner is outside the circle.
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.circleBox().bottomLeft());
    EXPECT_EQ(tapped.count(), 1);
}

// A panel's icon button keeps its colour under the pointer unless it has a hover colour; a table
// row's action lights up, in the primary label colour unless it has its own, and stays out of the
// Tab order. A tap runs the action either way.
TEST(HoverIconButton, LightsUpUnderThePointerAsItsFormSays) {
    const QColor red(0xFF, 0x45, 0x3A);
    const QColor blue(0x0A, 0x84, 0xFF);
    using Colour = std::function<QColor(const AppleHigTheme &)>;
    // The expected colours are functions of the theme because the theme is read from the button,
    // which is built later in the loop. An empty optional means that no colour is passed for that
    // role.
    const struct {
        const char *name;
        bool rowAction;
        std::optional<QColor> color;
        std::optional<QColor> hoverColor;
        Colour resting;
        Colour hovered;
    } cases[] = {
        {"plain", false, {}, {}, [](const AppleHigTheme &t) { return t.secondaryLabel; },
         [](const AppleHigTheme &t) { return t.secondaryLabel; }},
        {"plain with both colours", false, blue, red, [&](const AppleHigTheme &) { return blue; },
         [&](const AppleHigTheme &) { return red; }},
        {"row action", true, {}, {}, [](const AppleHigTheme &t) { return t.secondaryLabel; },
         [](const AppleHigTheme &t) { return t.primaryLabel; }},
        {"row action with a hover colour", true, {}, red, [](const AppleHigTheme &t) { return t.secondaryLabel; },
         [&](const AppleHigTheme &) { return red; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(120, 60);
        int taps = 0;
        // The host is the button's parent and lives on the stack, so it destroys the button at the
        // end of the iteration.
        HoverIconButton *button =
            c.rowAction ? HoverIconButton::rowAction(LineIcon::trash, u"Delete"_s, [&] { ++taps; }, c.color,
                                                     c.hoverColor, &host)
                        : new HoverIconButton(LineIcon::trash, [&] { ++taps; }, c.color, c.hoverColor, &host);
        // Moved away from the host's origin, so that the point (2, 2) used below is on the host
        // and clear of the button.
        button->move(40, 10);
        // The host has no layout, so the button must be given its hint by hand. This makes the
        // size check below a check of sizeHint too: 28 by 28 for a row action, 32 by 32 for a
        // plain button.
        button->resize(button->sizeHint());
        test::showForInput(host);
        const AppleHigTheme theme = appTheme(button);
        EXPECT_EQ(button->size(), c.rowAction ? QSize(28, 28) : QSize(32, 32));
        // Comparing two booleans tests both directions: a row action must refuse focus and a plain
        // button must accept some form of it.
        EXPECT_EQ(button->focusPolicy() == Qt::NoFocus, c.rowAction);
        EXPECT_EQ(button->toolTip(), c.rowAction ? u"Delete"_s : QString());

        QTest::mouseMove(&host, {2, 2});
        EXPECT_EQ(button->iconColor(), c.resting(theme));
        QTest::mouseMove(button);
        // Lets queued events, such as the button's enter event, arrive before the hover state is
        // read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(button->hovered());
        EXPECT_EQ(button->iconColor(), c.hovered(theme));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(taps, 1);
    }
}

TEST(ElegantToggle, ATapSelectsAndReportsEvenTheSelectedSegment) {
    ElegantToggle toggle({u"Tracks"_s, u"All"_s}, 1);
    // With animation off, the state and geometry read after a click do not depend on timing.
    toggle.setAnimationsEnabled(false);
    toggle.resize(200, toggle.sizeHint().height());
    test::showForInput(toggle);
    QSignalSpy changed(&toggle, &ElegantToggle::changed);
    EXPECT_EQ(toggle.selectedIndex(), 1);
    EXPECT_EQ(toggle.height(), 32);

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(0).center().toPoint());
    EXPECT_EQ(toggle.selectedIndex(), 0);
    // Segment 0 is already selected by now, so this click changes nothing but must still be
    // reported.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(0).center().toPoint());
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(1).center().toPoint());
    EXPECT_EQ(toggle.selectedIndex(), 1);
    // The count is asserted because indexing the spy past its end would be invalid. Clicks on
    // segments 0, 0 and 1 give three reports with those same values.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed[0][0].toInt(), 0);
    EXPECT_EQ(changed[1][0].toInt(), 0);
    EXPECT_EQ(changed[2][0].toInt(), 1);
}

TEST(ZeltaCheckbox, ReportsTheFlippedValueAndLeavesTheValueToItsOwner) {
    std::vector<bool> reported;
    ZeltaCheckbox box(false, [&reported](bool v) { reported.push_back(v); });
    test::showForInput(box);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_EQ(reported, std::vector<bool>{true});
    // The callback received true while the box still holds false: the click is a request, and the
    // value moves when the owner calls setValue.
    EXPECT_FALSE(box.value());

    const QColor unchecked = test::pixelAt(box, box.boxRect().center());
    box.setValue(true);
    // The checked box is filled with the soft accent (sampled clear of the check mark).
    EXPECT_EQ(test::pixelAt(box, box.boxRect().topLeft() + QPoint(3, 3)).rgba(), 0xFFFF6B3DU);
    EXPECT_NE(test::pixelAt(box, box.boxRect().center()), unchecked);
    box.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&box, Qt::Key_Space);
    // The box holds true after setValue, so Space reports false. Two entries in total also show
    // that setValue itself does not call back.
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

// A box built without a callback is display only: it takes no focus, and neither a click nor Space
// changes its value.
TEST(ZeltaCheckbox, WithoutOnChangedItCannotBeToggled) {
    ZeltaCheckbox box(true);
    test::showForInput(box);
    EXPECT_FALSE(box.isInteractive());
    EXPECT_EQ(box.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_TRUE(box.value());

    // Giving it an action later makes it live.
    int calls = 0;
    box.setOnChanged([&calls](bool) { ++calls; });
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    EXPECT_EQ(calls, 1);
}

TEST(ZeltaMenuSearchField, ReportsUserEditsAndMarksFocus) {
    // Declared before the window, so it is destroyed after it and the theme outlives the widgets
    // that use it.
    const test::InstalledTheme installed;
    QWidget window;
    auto *field = new ZeltaMenuSearchField(u"Search output…"_s, &window);
    field->setGeometry(0, 0, 240, field->sizeHint().height());
    test::showForInput(window);
    QSignalSpy changed(field, &ZeltaMenuSearchField::changed);
    EXPECT_EQ(field->placeholderText(), u"Search output…"_s);

    window.activateWindow();
    // Qt gives keyboard focus to a widget once its window is active, so the focus colours below
    // would mean nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Showing or activating the window may already have focused the field; clearing it gives a
    // known unfocused start.
    field->clearFocus();
    EXPECT_EQ(field->underlineColor().rgba(), 0x1F545458U);
    field->setFocus();
    EXPECT_EQ(field->underlineColor().rgba(), 0xFFFF6B3DU);

    QTest::keyClicks(field, u"Bus"_s);
    // One report per typed character: "B", "Bu", then "Bus", which is why the last one carries the
    // whole text.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.last()[0].toString(), u"Bus"_s);
    field->setText(u"Out 1-2"_s); // not a user edit
    EXPECT_EQ(changed.count(), 3);
    // Typing starts after the search glyph's box.
    EXPECT_GE(field->textMargins().left(), ZeltaMenuSearchField::kIconBox);

    // The caret is the field's own, in the soft accent; the platform's white one is gone.
    field->clear();
    // With the text cleared, the middle row right of the icon box holds no letters whose pixels
    // could be counted as caret.
    const QImage image = field->grab().toImage();
    const int middle = field->height() / 2;
    int accent = 0;
    int white = 0;
    for (int x = ZeltaMenuSearchField::kIconBox; x < image.width(); ++x) {
        // Exact matches are counted, so a caret blended with the background at its edges would
        // come out narrower than kCursorWidth.
        accent += image.pixelColor(x, middle).rgba() == 0xFFFF6B3DU ? 1 : 0;
        white += image.pixelColor(x, middle).rgba() == 0xFFFFFFFFU ? 1 : 0;
    }
    EXPECT_EQ(accent, ZeltaMenuSearchField::kCursorWidth);
    EXPECT_EQ(white, 0);
}

TEST(ZeltaMenu, PopupsTakeTheElevatedFillInsideAHairlineOutline) {
    QMenu menu;
    menu.addAction(u"Out 1-2"_s);
    menu.addAction(u"Bus 3-4"_s);
    // Applied before the popup is shown, because a translucent background has to be requested
    // before the native window exists.
    applyZeltaMenuLook(&menu);
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
    // popup() returns at once, unlike exec(), which would block the test in the menu's own event
    // loop.
    menu.popup({50, 50});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage image = menu.grab().toImage();
    // Beside the first item, inside the outline.
    EXPECT_EQ(image.pixelColor(menu.width() / 2, 2).rgba(), 0xFF2C2C2EU);
    // The rounded corner leaves the very corner clear.
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 255);
    menu.close();
}

} // namespace
} // namespace kavrin
