/*
 * Checks the picker menu through a small window whose button builds a new menu on each click. The
 * window plays the owner: it keeps the current choice, records the reported indices, counts runs
 * of the command, and feeds the current choice back as the tick of the next menu. Tests open the
 * menu, act on it by mouse or keyboard, then call settle() so that the closed menu is deleted
 * before they check that it is gone. The last test builds a nested picker directly, without the
 * window.
 */
#include "ui/controls/picker_menu.h"
#include "widget_harness.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A window with one button that opens a fresh picker of three sizes under itself, the way the
// app's pickers do: "Medium" is the current one, a heading stands above the choices and a
// command below them.
class PickerWindow : public QWidget {
public:
    explicit PickerWindow(bool ticks) : ticks_(ticks) {
        auto *layout = new QVBoxLayout(this);
        button = new QPushButton(u"Size"_s, this);
        button->setFixedWidth(160);
        layout->addWidget(button);
        layout->addStretch();
        resize(240, 200);
        connect(button, &QPushButton::clicked, this, [this] {
            // A menu still open from an earlier click is closed first, so that two never stand
            // open together.
            PickerMenu::closeOpen(menu);
            auto *opened = new PickerMenu(u"sizeMenu"_s, this, {.itemHeight = 30, .ticks = ticks_});
            opened->addHeading(u"Sizes"_s);
            for (const QString &size : {u"Small"_s, u"Medium"_s, u"Large"_s}) {
                opened->addChoice(size, size == current);
            }
            opened->addCommand({}, u"Reset"_s, [this] { current = u"Medium"_s; ++resets; });
            connect(opened, &PickerMenu::chosen, this, [this](int index) {
                // The index counts choices only. "Large" comes after the heading and two other
                // choices and still arrives as 2, so this list must keep the order of the
                // addChoice calls above.
                current = QStringList{u"Small"_s, u"Medium"_s, u"Large"_s}.at(index);
                chosen.append(index);
            });
            menu = opened;
            opened->popupUnder(button, 4, button->width());
        });
    }

    // Opens the menu with a click on the button, as a person would.
    PickerMenu *open() {
        QTest::mouseClick(button, Qt::LeftButton);
        // Null when the click opened nothing. Callers get nullptr along with a recorded failure
        // and must stop there, since entry() needs a live menu.
        if (menu == nullptr || !QTest::qWaitForWindowExposed(menu.data())) {
            ADD_FAILURE() << "the menu did not open";
            return nullptr;
        }
        return menu.data();
    }

    // Finds an entry by its exact text, headings and commands included. It reads the menu without
    // a null check, so call it only while a menu exists.
    QAction *entry(const QString &text) const {
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // Lets the deferred deletion of a hidden menu happen.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QPushButton *button;
    // Turns null by itself when the menu is deleted, which is how the tests see that a closed menu
    // is really gone.
    QPointer<PickerMenu> menu;
    QString current = u"Medium"_s;
    QList<int> chosen;
    int resets = 0;

private:
    bool ticks_;
};

TEST(PickerMenu, OpensUnderItsButtonAtLeastAsWideAndTicksTheCurrentChoiceWhenAsked) {
    for (const bool ticks : {false, true}) {
        SCOPED_TRACE(ticks ? "ticks" : "no ticks");
        PickerWindow window(ticks);
        test::showForInput(window);
        PickerMenu *menu = window.open();
        ASSERT_NE(menu, nullptr);
        // The expected corner is the button's bottom left plus the gap of 4 given to popupUnder,
        // in screen coordinates like the position of a popup.
        const QPoint under = window.button->mapToGlobal(QPoint(0, window.button->height() + 4));
        EXPECT_EQ(menu->pos(), under);
        EXPECT_GE(menu->width(), window.button->width());
        EXPECT_EQ(menu->choiceCount(), 3);
        // "Medium" is the second choice, hence index 1. Without ticks the menu reports -1,
        // although addChoice was told the same current choice.
        EXPECT_EQ(menu->currentChoice(), ticks ? 1 : -1);
        EXPECT_EQ(window.entry(u"Medium"_s)->isChecked(), ticks);
        EXPECT_FALSE(window.entry(u"Small"_s)->isChecked());
        EXPECT_FALSE(window.entry(u"Sizes"_s)->isEnabled());
        EXPECT_GE(menu->actionGeometry(window.entry(u"Small"_s)).height(), 30);
        menu->close();
        PickerWindow::settle();
        EXPECT_TRUE(window.menu.isNull());
    }
}

struct ChooseCase {
    const char *name;
    // Down presses from the opened menu, then Enter; -1 clicks "Large" with the mouse instead.
    int downs;
    QList<int> chosen;
    QString current;
    int resets;
};

// Each case runs with ticks on, so that the second opening can show the new current choice.
class PickerMenuChoose : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(PickerMenuChoose, ReportsTheChosenEntryAndGoes) {
    const ChooseCase &c = GetParam();
    PickerWindow window(true);
    test::showForInput(window);
    PickerMenu *menu = window.open();
    ASSERT_NE(menu, nullptr);
    if (c.downs < 0) {
        QAction *large = window.entry(u"Large"_s);
        // The pointer is moved onto the entry before the click, since it was parked far away when
        // the window was shown.
        QTest::mouseMove(menu, menu->actionGeometry(large).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(large).center());
    } else {
        for (int i = 0; i < c.downs; ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    }
    // The pointer is still good here: the closed menu is deleted only in settle(), after which
    // only the QPointer may be asked.
    EXPECT_FALSE(menu->isVisible());
    PickerWindow::settle();
    EXPECT_TRUE(window.menu.isNull());
    EXPECT_EQ(window.chosen, c.chosen);
    EXPECT_EQ(window.current, c.current);
    EXPECT_EQ(window.resets, c.resets);

    // The next opening ticks what was chosen.
    menu = window.open();
    // This is a different menu object; the one used above has been deleted, so the pointer had to
    // be taken again.
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(window.entry(c.current)->isChecked());
    menu->close();
    PickerWindow::settle();
}

// Downs walk Small, Medium, Large, Reset. Three presses reach "Large", reported as index 2; a
// fourth reaches the command, which raises resets to 1 and reports no choice. The case names
// become part of the test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    ByMouseAndKeyboard, PickerMenuChoose,
    ::testing::Values(
        // The heading can't be highlighted: the first Down lands on the first choice.
        ChooseCase{"firstByKeyboard", 1, {0}, u"Small"_s, 0},
        ChooseCase{"thirdByKeyboard", 3, {2}, u"Large"_s, 0},
        ChooseCase{"commandByKeyboard", 4, {}, u"Medium"_s, 1},
        ChooseCase{"byMouse", -1, {2}, u"Large"_s, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PickerMenu, EscapeClosesWithoutAChoiceAndAClickOpensOnlyOne) {
    PickerWindow window(true);
    test::showForInput(window);
    PickerMenu *menu = window.open();
    ASSERT_NE(menu, nullptr);
    // Highlights an entry first, so that Escape is shown to drop a highlighted choice as well.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    PickerWindow::settle();
    EXPECT_TRUE(window.menu.isNull());
    EXPECT_TRUE(window.chosen.isEmpty());
    EXPECT_EQ(window.current, u"Medium"_s);

    // Opening again while one is open leaves just the new one.
    QPointer<PickerMenu> first = window.open();
    window.button->click();
    PickerWindow::settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(window.menu.isNull());
    // Counts the window's children, not just the pointer: a menu left behind would still be a
    // child even though the pointer has moved on to the new one.
    EXPECT_EQ(window.findChildren<PickerMenu *>().size(), 1);
    window.menu->close();
    PickerWindow::settle();
}

TEST(PickerMenu, ANestedPickerReportsItsOwnChoices) {
    QWidget owner;
    test::showForInput(owner);
    auto *menu = new PickerMenu(u"trackMenu"_s, &owner);
    QList<int> moved;
    PickerMenu *categories = menu->addPicker({}, u"Change category"_s, u"categoryMenu"_s);
    for (const QString &category : {u"Drums"_s, u"Bass"_s}) {
        categories->addChoice(category);
    }
    QObject::connect(categories, &PickerMenu::chosen, &owner, [&moved](int index) { moved.append(index); });
    EXPECT_EQ(categories->parent(), menu);
    EXPECT_EQ(menu->actions().size(), 1);
    // The nested picker shows in the outer menu as a single entry, its own menu action, and its
    // choices don't add to the outer count.
    EXPECT_EQ(menu->actions().first(), categories->menuAction());
    EXPECT_EQ(menu->choiceCount(), 0);
    // Triggers the second category without opening either menu; its index within the nested
    // picker, 1, is what must be reported.
    categories->actions().at(1)->trigger();
    EXPECT_EQ(moved, QList<int>{1});
    // Takes the nested picker with it, as its child.
    delete menu;
}

} // namespace
} // namespace kavrin
