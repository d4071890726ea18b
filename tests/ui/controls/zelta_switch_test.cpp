/*
 * Checks that a click on the switch emits the opposite value through toggled and leaves its state
 * to setOn.
 */
#include "ui/controls/zelta_switch.h"
#include "widget_harness.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(ZeltaSwitch, AClickAsksForTheOtherValueAndShowsOnlyWhatItIsGiven) {
    test::InstalledTheme theme;
    ZeltaSwitch toggle(ZeltaSwitch::regular(nullptr));
    EXPECT_EQ(toggle.size(), QSize(38, 24));
    test::showForInput(toggle);
    QSignalSpy asked(&toggle, &ZeltaSwitch::toggled);
    // Sampled at the middle of the track near its top edge, as a baseline for the on colour.
    const QColor offTrack = test::pixelAt(toggle, {toggle.width() / 2, 3});

    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_TRUE(asked.at(0).at(0).toBool());
    // The owner's store decides; until it does, the switch stays off.
    EXPECT_FALSE(toggle.isOn());

    toggle.setOn(true);
    EXPECT_EQ(test::pixelAt(toggle, {toggle.width() / 2, 3}), toggle.look().onTrack);
    EXPECT_NE(offTrack, toggle.look().onTrack);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    // The second report is false because the switch is on by now. Had setOn emitted, this entry
    // would be true.
    EXPECT_FALSE(asked.at(1).at(0).toBool());
}

} // namespace
} // namespace kavrin
