/*
 * Checks the segmented control's geometry, its click reports and its hover fill. The control
 * reports a tapped index through changed but keeps its selection until the owner calls
 * setSelectedIndex, which then moves the thumb. The fixture turns animation off, so thumb
 * positions can be read at once after a call.
 */
#include "ui/controls/zelta_segmented_control.h"
#include "widget_harness.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QStringList kThree = {u"Drums"_s, u"Bass"_s, u"Keys"_s};

// The control is 240 wide with 3 of padding on either side, leaving 234 to share. Three segments
// get 78 each, so index 2 starts at 156; two get 117. thumbLeft is measured from inside the
// padding, hence the added 3 in thumbRect, whose height is 34 less 6.
TEST(ZeltaSegmentedControl, SplitsTheInnerWidthAndPlacesTheThumb) {
    const struct {
        QStringList labels;
        int selected;
        qreal segment;
        qreal thumbLeft;
    } cases[] = {
        {kThree, 2, 78, 156},
        {kThree, 0, 78, 0},
        {{u"Import track"_s, u"Module"_s}, 1, 117, 117},
        {{u"Only"_s}, 0, 234, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.labels.join(u',').toStdString());
        ZeltaSegmentedControl control(c.labels, c.selected);
        EXPECT_EQ(control.size(), QSize(240, 34));
        EXPECT_DOUBLE_EQ(control.segmentWidth(), c.segment);
        EXPECT_DOUBLE_EQ(control.thumbLeft(), c.thumbLeft);
        EXPECT_EQ(control.thumbRect(), QRectF(3 + c.thumbLeft, 3, c.segment, 28));
    }
}

class SegmentedControlInput : public ::testing::Test {
protected:
    void SetUp() override {
        control.setAnimationsEnabled(false);
        test::showForInput(control);
    }
    QPoint centreOf(int index) const { return control.segmentRect(index).center().toPoint(); }

    ZeltaSegmentedControl control{kThree, 0};
};

TEST_F(SegmentedControlInput, ATapReportsTheSegmentWithoutMovingTheSelection) {
    QSignalSpy changed(&control, &ZeltaSegmentedControl::changed);
    // The selection stays at 0 throughout, so the last click lands on the selected segment and
    // must be reported as well.
    for (const int index : {2, 1, 0}) {
        QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(index));
    }
    // The whole segment is hit-testable, up to its corner.
    QTest::mouseClick(&control, Qt::LeftButton, {},
                      control.segmentRect(2).bottomRight().toPoint() - QPoint(1, 1));
    // The outer padding belongs to no segment.
    QTest::mouseClick(&control, Qt::LeftButton, {}, {1, 1});

    // Three centre clicks and the corner click make four; the one in the padding adds nothing.
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed[0][0].toInt(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 1);
    EXPECT_EQ(changed[2][0].toInt(), 0);
    EXPECT_EQ(changed[3][0].toInt(), 2);
    EXPECT_EQ(control.selectedIndex(), 0);
    EXPECT_DOUBLE_EQ(control.thumbLeft(), 0);
}

TEST_F(SegmentedControlInput, TheOwnersSelectionMovesTheThumb) {
    control.setSelectedIndex(2);
    EXPECT_DOUBLE_EQ(control.thumbLeft(), 156);

    // With animation on, the thumb starts its slide from where it was.
    control.setAnimationsEnabled(true);
    control.setSelectedIndex(0);
    // Read straight after the call, before the slide can finish, so the thumb is still on its way
    // from 156 to 0.
    EXPECT_GT(control.thumbLeft(), 0);
    // Turning animation off during a slide puts the thumb at its destination at once.
    control.setAnimationsEnabled(false);
    EXPECT_DOUBLE_EQ(control.thumbLeft(), 0);
}

TEST_F(SegmentedControlInput, HoverFillsOnlyAnUnselectedSegment) {
    // Sample beside the label, where only fills are painted.
    const auto probe = [this](int index) {
        const QRectF r = control.segmentRect(index);
        return QPoint(int(r.left() + 8), int(r.center().y()));
    };
    // The point (1, 1) is in the padding, so both samples are taken with no segment hovered.
    QTest::mouseMove(&control, {1, 1});
    const QColor selectedResting = test::pixelAt(control, probe(0));
    const QColor otherResting = test::pixelAt(control, probe(1));

    QTest::mouseMove(&control, centreOf(0));
    EXPECT_EQ(control.hoverIndex(), 0);
    // The selected segment does register the hover, as hoverIndex shows, but its fill must not
    // change.
    EXPECT_EQ(test::pixelAt(control, probe(0)), selectedResting);

    QTest::mouseMove(&control, centreOf(1));
    EXPECT_EQ(control.hoverIndex(), 1);
    EXPECT_NE(test::pixelAt(control, probe(1)), otherResting);

    QTest::mouseMove(&control, {1, 1});
    // With the pointer back in the padding the index is -1 and the hover fill must be gone.
    EXPECT_EQ(control.hoverIndex(), -1);
    EXPECT_EQ(test::pixelAt(control, probe(1)), otherResting);
}

} // namespace
} // namespace kavrin
