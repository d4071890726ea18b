/*
 * Drives a HotKeys registry with synthetic key events and checks when the registered callbacks
 * run. The fixture's add() registers a combination whose release appends a tag to fired, and
 * pressCmd() plays a press and a release, copying fired into pressed in between. Tests compare
 * these lists, so order and repeats count as well as presence. SetUp waits for the field's window
 * to be active before a test sends keys, since hot keys do nothing otherwise.
 */
#include "ui/platform/hot_keys.h"

#include "widget_harness.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

class HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        field.resize(200, 30);
        test::showForInput(field);
        field.activateWindow();
        // A fatal failure here makes gtest skip the test body, so no test goes on with an inactive
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
        field.setFocus();
    }
    QString add(int key, Qt::KeyboardModifiers modifiers, QString tag) {
        HotKey hotKey{.key = key, .modifiers = modifiers, .onRelease = [this, tag] { fired << tag; }};
        // Copied out before the move below, which may leave hotKey's strings empty.
        const QString id = hotKey.identifier;
        hotKeys.registerHotKey(std::move(hotKey));
        return id;
    }
    // Cmd (Qt's Control) held, the key pressed, then released.
    void pressCmd(int key, Qt::KeyboardModifiers extra = {}) {
        QTest::keyPress(&field, key, Qt::ControlModifier | extra);
        // Taken while the key is still down, so a callback that ran on the press would show up
        // here.
        pressed = fired;
        QTest::keyRelease(&field, key, Qt::ControlModifier | extra);
    }

    QLineEdit field;
    HotKeys hotKeys;
    QStringList fired;
    QStringList pressed;
};

TEST_F(HotKeysTest, ActsOnTheReleaseAfterItsPressAndOnlyOnItsExactModifiers) {
    add(Qt::Key_Z, Qt::ControlModifier, u"undo"_s);
    add(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, u"settings"_s);
    pressCmd(Qt::Key_Z);
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_EQ(fired, QStringList{u"undo"_s});
    // Neither chord matches: the first has a Shift that undo lacks, the second lacks the Shift
    // that settings needs.
    pressCmd(Qt::Key_Z, Qt::ShiftModifier);
    pressCmd(Qt::Key_S);
    EXPECT_EQ(fired, QStringList{u"undo"_s});
    pressCmd(Qt::Key_S, Qt::ShiftModifier);
    EXPECT_EQ(fired, (QStringList{u"undo"_s, u"settings"_s}));
    // A release with no press before it does nothing.
    QTest::keyRelease(&field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fired.size(), 2);
}

TEST_F(HotKeysTest, TheLatestRegistrationOfACombinationIsTheOneThatActs) {
    add(Qt::Key_A, Qt::ControlModifier, u"first"_s);
    const QString second = add(Qt::Key_A, Qt::ControlModifier, u"second"_s);
    const QString third = add(Qt::Key_A, Qt::ControlModifier, u"third"_s);
    EXPECT_EQ(hotKeys.registrations(), 1);
    pressCmd(Qt::Key_A);
    EXPECT_EQ(fired, QStringList{u"third"_s});
    // An identifier that was replaced unregisters nothing.
    hotKeys.unregisterHotKey(second);
    pressCmd(Qt::Key_A);
    EXPECT_EQ(fired, (QStringList{u"third"_s, u"third"_s}));
    hotKeys.unregisterHotKey(third);
    pressCmd(Qt::Key_A);
    EXPECT_EQ(fired.size(), 2);
}

TEST_F(HotKeysTest, ABareShiftRegistrationLeavesShiftToTheFocusedWidget) {
    int shiftPresses = 0;
    hotKeys.registerHotKey({.key = Qt::Key_Shift, .onPress = [&] { ++shiftPresses; }, .onRelease = [] {}});
    field.setText(u"abc"_s);
    field.setCursorPosition(3);
    QTest::keyPress(&field, Qt::Key_Shift, Qt::ShiftModifier);
    // With the cursor at 3, Shift+Left selects "c" only if the field still receives the keys.
    QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyRelease(&field, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(shiftPresses, 1);
    EXPECT_EQ(field.selectedText(), u"c"_s);
}

TEST_F(HotKeysTest, NothingActsWhileNoWindowOfTheAppIsActive) {
    add(Qt::Key_Z, Qt::ControlModifier, u"undo"_s);
    field.hide();
    // Never shown, so it gets the key events without giving the app an active window.
    QLineEdit elsewhere;
    QTest::keyPress(&elsewhere, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyRelease(&elsewhere, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(fired.isEmpty());
}

} // namespace
} // namespace kavrin
