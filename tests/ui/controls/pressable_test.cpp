/*
 * Runs the kit's pressable controls through one set of checks on keyboard, focus drawing and
 * accessibility. A table holds a factory for each control with the name and role it should report;
 * most shared tests loop over it, building a fresh control each time and counting the reports that
 * reach its owner. A recurring rule is that a control only asks: a tap or key reports, and the
 * shown value changes when the owner sets it. Later tests cover segment navigation, the circular
 * button's badge and the search field. Tests that send Tab need an active window first, as focus
 * depends on it.
 */
#include "ui/controls/custom_circular_button.h"
#include "ui/controls/elegant_toggle.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_menu_search_field.h"
#include "ui/controls/zelta_segmented_control.h"
#include "ui/controls/zelta_switch.h"
#include "ui/controls/zelta_text_button.h"
#include "widget_harness.h"

#include <QAccessible>
#include <QKeySequence>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A control of the kit as its owner builds it, counting what it reports to that owner.
struct KitControl {
    const char *name;
    // Returns a control without a parent, so the caller must own it or give it one. The control's
    // callback keeps a reference to the counter, which must therefore outlive any press.
    std::function<Pressable *(int &reports)> make;
    QString accessibleName;
    QAccessible::Role role;
};

const KitControl kKit[] = {
    {"text button",
     [](int &reports) {
         return new ZeltaTextButton(u"Save"_s, ZeltaTextButtonVariant::primary, Sizes::md, [&reports] { ++reports; });
     },
     u"Save"_s, QAccessible::Button},
    {"switch",
     [](int &reports) {
         auto *toggle = new ZeltaSwitch(ZeltaSwitch::regular(nullptr));
         toggle->setAccessibleName(u"Routing"_s);
         QObject::connect(toggle, &ZeltaSwitch::toggled, [&reports] { ++reports; });
         return toggle;
     },
     u"Routing"_s, QAccessible::CheckBox},
    {"check box",
     [](int &reports) {
         auto *box = new ZeltaCheckbox(false, [&reports](bool) { ++reports; });
         box->setAccessibleName(u"Solo"_s);
         return box;
     },
     u"Solo"_s, QAccessible::CheckBox},
    {"circular button",
     [](int &reports) {
         // No accessible name is set here: the button is expected to read as its number, "2".
         auto *button = new CustomCircularButton(2, false, true);
         QObject::connect(button, &CustomCircularButton::tapped, [&reports] { ++reports; });
         return button;
     },
     u"2"_s, QAccessible::CheckBox},
    {"elegant toggle",
     [](int &reports) {
         auto *toggle = new ElegantToggle({u"Tracks"_s, u"All"_s}, 1);
         toggle->setAccessibleName(u"Show"_s);
         // The signal's value is dropped; only the number of reports matters to the shared tests.
         QObject::connect(toggle, &ElegantToggle::changed, [&reports] { ++reports; });
         return toggle;
     },
     u"Show"_s, QAccessible::PageTabList},
    {"segmented control",
     [](int &reports) {
         auto *control = new ZeltaSegmentedControl({u"Drums"_s, u"Bass"_s}, 0);
         control->setAccessibleName(u"Group"_s);
         QObject::connect(control, &ZeltaSegmentedControl::changed, [&reports] { ++reports; });
         return control;
     },
     u"Group"_s, QAccessible::PageTabList},
};

std::string keyName(Qt::Key key) {
    return QKeySequence(key).toString().toStdString();
}

// A window with a text field before the control, so Tab brings the focus to it as a person would.
class KitWindow {
public:
    explicit KitWindow(const KitControl &kit) {
        auto *column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        column->addWidget(field);
        // The callback refers to this object's own counter, so a KitWindow must stay where it was
        // built and not be copied.
        control = kit.make(reports);
        // From here on the window owns the control and deletes it.
        control->setParent(&window);
        column->addWidget(control);
        window.resize(300, 160);
    }

    void show() {
        test::showForInput(window);
        // Being exposed is not enough for focus: the window must also be active before a widget in
        // it can hold the keyboard focus.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // From the text field, one Tab on.
    void tabToControl() {
        // Starts from the field each time, so it also works when the control already has the
        // focus, and the control receives it by a real Tab.
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Tab);
    }

    QWidget window;
    QLineEdit *field = nullptr;
    Pressable *control = nullptr;
    int reports = 0;
};

TEST(KitControls, TabReachesEachAndSpaceOrEnterPressesIt) {
    for (const KitControl &kit : kKit) {
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(kit.name) + " / " + keyName(key));
            // A new window for each key starts the count at 0, so exactly one report must come
            // from this key alone.
            KitWindow w(kit);
            w.show();
            w.tabToControl();
            ASSERT_EQ(QApplication::focusWidget(), w.control);
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(w.reports, 1);
        }
    }
}

TEST(KitControls, KeyboardFocusIsDrawnButClicksAndTheOpeningWindowLeaveNoMark) {
    for (const KitControl &kit : kKit) {
        SCOPED_TRACE(kit.name);
        KitWindow w(kit);
        w.show();
        w.field->setFocus(Qt::OtherFocusReason);
        // The picture without focus on the control, against which the later ones are compared.
        const QImage resting = w.control->grab().toImage();

        // The reason Qt gives when a window's activation hands over the focus. The control must
        // look just as it did at rest.
        w.control->setFocus(Qt::ActiveWindowFocusReason);
        EXPECT_FALSE(w.control->focusRingShown());
        EXPECT_EQ(w.control->grab().toImage(), resting);

        w.tabToControl();
        ASSERT_TRUE(w.control->hasFocus());
        EXPECT_TRUE(w.control->focusRingShown());
        // The flag alone could be set with nothing painted, so the pixels must differ as well.
        EXPECT_NE(w.control->grab().toImage(), resting);

        // Away to a popup and back is the same keyboard focus.
        w.field->setFocus(Qt::PopupFocusReason);
        w.control->setFocus(Qt::PopupFocusReason);
        EXPECT_TRUE(w.control->focusRingShown());
    }
}

TEST(KitControls, EachReportsItsNameAndRole) {
    for (const KitControl &kit : kKit) {
        SCOPED_TRACE(kit.name);
        int reports = 0;
        // Nothing here gives the control a parent, so the pointer owns it. It is declared after
        // the counter and so destroyed before it.
        std::unique_ptr<Pressable> control(kit.make(reports));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control.get());
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), kit.accessibleName);
        EXPECT_EQ(face->role(), kit.role);
        EXPECT_TRUE(face->state().focusable);
    }
}

TEST(KitControls, CheckedStateFollowsTheOwnersValueNotTheTap) {
    // Declared first so that it is destroyed last: the old look returns only once the controls
    // below are gone.
    test::InstalledTheme theme;
    ZeltaSwitch toggle(ZeltaSwitch::regular(nullptr));
    ZeltaCheckbox box(false, [](bool) {});
    CustomCircularButton circle(1, false, false);
    const struct {
        const char *name;
        Pressable *control;
        std::function<void(bool)> set;
    } cases[] = {
        {"switch", &toggle, [&](bool on) { toggle.setOn(on); }},
        {"check box", &box, [&](bool on) { box.setValue(on); }},
        {"circular button", &circle, [&](bool on) { circle.setSelected(on); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(c.control);
        EXPECT_TRUE(face->state().checkable);
        EXPECT_FALSE(face->state().checked);
        // Nothing connected here answers the tap, so the value must stay off until set() plays the
        // owner.
        c.control->click();
        EXPECT_FALSE(face->state().checked) << "a tap only asks";
        c.set(true);
        EXPECT_TRUE(face->state().checked);
        c.set(false);
        EXPECT_FALSE(face->state().checked);
    }
}

TEST(KitControls, AssistiveTechnologysToggleAsksTheOwnerLikeATap) {
    for (const KitControl &kit : kKit) {
        // Only the kit's check boxes by role are asked to toggle: the switch, the check box and
        // the circular button.
        if (kit.role != QAccessible::CheckBox) {
            continue;
        }
        SCOPED_TRACE(kit.name);
        int reports = 0;
        std::unique_ptr<Pressable> control(kit.make(reports));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control.get());
        ASSERT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // Goes through the accessibility interface, not through click(), and must reach the owner
        // as one report in the same way.
        face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(control->isChecked()) << "the owner has not answered";
        EXPECT_FALSE(face->state().checked);
    }
}

TEST(KitControls, AControlWithoutAnActionIsPassedByAndReadsAsUnavailable) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *idle = new ZeltaTextButton(u"Print"_s, ZeltaTextButtonVariant::primary, Sizes::md, {}, &window);
    // This one has an action, but its variant alone must make it unavailable; the button before it
    // and the check box after it are given no action.
    auto *disabled =
        new ZeltaTextButton(u"Export"_s, ZeltaTextButtonVariant::disabled, Sizes::md, [] {}, &window);
    auto *box = new ZeltaCheckbox(true, {}, &window);
    // Made last, as Tab follows the order in which widgets were created in the window: the focus
    // has to pass three unavailable controls to get here.
    auto *live = new ZeltaTextButton(u"Close"_s, ZeltaTextButtonVariant::secondary, Sizes::md, [] {}, &window);
    for (QWidget *widget : std::initializer_list<QWidget *>{field, idle, disabled, box, live}) {
        column->addWidget(widget);
    }
    test::showForInput(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), live);
    for (QWidget *widget : std::initializer_list<QWidget *>{idle, disabled, box}) {
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(widget)->state().disabled);
    }

    // An action given later makes it live.
    idle->setOnPressed([] {});
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(idle)->state().disabled);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    // The first button after the field now takes the focus, ahead of the live one that got it
    // before.
    EXPECT_EQ(QApplication::focusWidget(), idle);
}

// Leaves each test with the middle of three segments selected and the keyboard focus on the
// control, brought there by Tab. A fatal failure in SetUp keeps the test body from running.
class SegmentedKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        auto *column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        column->addWidget(field);
        control = new ZeltaSegmentedControl({u"Drums"_s, u"Bass"_s, u"Keys"_s}, 1, 240, 34, &window);
        control->setAnimationsEnabled(false);
        column->addWidget(control);
        test::showForInput(window);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
    }

    QWidget window;
    QLineEdit *field = nullptr;
    ZeltaSegmentedControl *control = nullptr;
};

TEST_F(SegmentedKeyboard, ArrowsMoveTheKeyboardsSegmentAndSpacePressesIt) {
    QSignalSpy changed(control, &ZeltaSegmentedControl::changed);
    EXPECT_EQ(control->keyboardIndex(), 1) << "the keyboard starts on the selected segment";
    // From segment 1: Right goes to 2 and a second Right stays there; Left goes back to 1, Home to
    // 0, where Left stays, and End jumps to 2. The ends hold and don't wrap round.
    const struct {
        Qt::Key move;
        int landsOn;
    } steps[] = {
        {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_Home, 0},
        {Qt::Key_Left, 0},  {Qt::Key_End, 2},
    };
    for (const auto &step : steps) {
        QTest::keyClick(control, step.move);
        EXPECT_EQ(control->keyboardIndex(), step.landsOn) << keyName(step.move);
        EXPECT_TRUE(control->hasFocus()) << "arrows stay inside the control";
        QTest::keyClick(control, Qt::Key_Space);
        ASSERT_FALSE(changed.isEmpty());
        // Taking the report out empties the spy again, so the check above proves that the next
        // Space sent a new one.
        EXPECT_EQ(changed.takeLast()[0].toInt(), step.landsOn);
    }
    // Six presses were reported, yet no one passed them to setSelectedIndex, so the selection is
    // where it began.
    EXPECT_EQ(control->selectedIndex(), 1) << "the owner still decides";
}

TEST_F(SegmentedKeyboard, EachSegmentIsATabThatAssistiveTechnologyCanPress) {
    QSignalSpy changed(control, &ZeltaSegmentedControl::changed);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
    ASSERT_EQ(face->childCount(), 3);
    const QStringList names{u"Drums"_s, u"Bass"_s, u"Keys"_s};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface *segment = face->child(i);
        ASSERT_NE(segment, nullptr);
        // Asking twice must give the same object, since assistive technology tells elements apart
        // by their interface.
        EXPECT_EQ(segment, face->child(i)) << "one interface per segment";
        EXPECT_EQ(face->indexOfChild(segment), i);
        EXPECT_EQ(segment->parent(), face);
        EXPECT_EQ(segment->role(), QAccessible::PageTab);
        EXPECT_EQ(segment->text(QAccessible::Name), names[i]);
        EXPECT_EQ(segment->state().checked, i == 1);
        // The control has the focus from SetUp and its keyboard segment is the selected one, so
        // segment 1 is both checked and focused.
        EXPECT_EQ(segment->state().focused, i == 1);
        // Both rect() and childAt() use screen coordinates, so the centre can be passed on as it
        // is.
        const QPoint centre = segment->rect().center();
        EXPECT_EQ(face->childAt(centre.x(), centre.y()), segment);
        segment->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The spy is not emptied here: each press must add exactly one report, making 1, 2 and 3
        // in turn.
        ASSERT_EQ(changed.count(), i + 1);
        EXPECT_EQ(changed.last()[0].toInt(), i);
    }
    // Pressing all three segments through accessibility has moved neither the keyboard's segment
    // nor the selection.
    EXPECT_EQ(face->focusChild(), face->child(1));
    control->setSelectedIndex(2);
    EXPECT_TRUE(face->child(2)->state().checked);
    EXPECT_FALSE(face->child(1)->state().checked);
}

TEST(CustomCircularButton, DeleteFromTheKeyboardTapsTheBadgeOnlyWhenItHasOne) {
    for (const bool showClose : {false, true}) {
        SCOPED_TRACE(showClose ? "showClose" : "no close");
        for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
            // A fresh button for each key, shown as a window of its own so that it can take the
            // focus.
            CustomCircularButton button(4, false, showClose);
            test::showForInput(button);
            QSignalSpy closed(&button, &CustomCircularButton::closeTapped);
            QSignalSpy tapped(&button, &CustomCircularButton::tapped);
            button.setFocus(Qt::TabFocusReason);
            QTest::keyClick(&button, key);
            EXPECT_EQ(closed.count(), showClose ? 1 : 0);
            // The key stands for the badge and not the button, so no tap may be reported with or
            // without a badge.
            EXPECT_EQ(tapped.count(), 0);
        }
    }
}

TEST(ZeltaMenuSearchField, IsNamedByItsHint) {
    ZeltaMenuSearchField field(u"Search output…"_s);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&field);
    // No accessible name is set, so the hint given to the constructor has to serve as one.
    EXPECT_EQ(face->text(QAccessible::Name), u"Search output…"_s);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
}

} // namespace
} // namespace kavrin
