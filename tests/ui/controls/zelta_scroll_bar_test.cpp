/*
 * Checks that the scroll bar paints its handle at handleRect, and that pressing there drags the
 * list. ScrolledList puts the bar into a real list view, so its width and range come from the
 * view's layout. The painted colours are checked first, then a drag and a groove click move the
 * value.
 */
#include "ui/controls/zelta_scroll_bar.h"
#include "widget_harness.h"

#include <QListView>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A list of `rows` names with the app's scroll bar, shown as a window.
struct ScrolledList {
    explicit ScrolledList(int rows) {
        QStringList names;
        for (int row = 0; row < rows; ++row) {
            names << u"Track %1"_s.arg(row);
        }
        model.setStringList(names);
        list.setModel(&model);
        list.setVerticalScrollBar(bar);
        list.resize(240, 200);
        test::showForInput(list);
    }
    QStringListModel model;
    QListView list;
    // setVerticalScrollBar hands the bar to the list, which deletes it. The list is declared after
    // the model and so is destroyed first, while its model still exists.
    ZeltaScrollBar *bar = new ZeltaScrollBar(Qt::Vertical);
};

TEST(ZeltaScrollBar, ItsThinHandleIsDrawnWhereTheStyleHitTestsIt) {
    ScrolledList scrolled(200);
    ZeltaScrollBar *bar = scrolled.bar;
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), ZeltaScrollBar::kThickness) << "the list lays the bar out as thin as it asks";

    const QRect handle = bar->handleRect();
    ASSERT_FALSE(handle.isEmpty());
    const QImage painted = bar->grab().toImage();
    const QColor groove = painted.pixelColor(handle.center().x(), handle.bottom() + 20);
    const QColor handleColour = appTheme(bar).separatorLine;
    // The separator colour may be translucent, so the expected channel is a blend: 200 at alpha
    // 0.5 over a groove of 100 gives 150.
    const auto over = [&](int top, int ground) {
        return int(std::lround(top * handleColour.alphaF() + ground * (1 - handleColour.alphaF())));
    };
    const QColor drawn = painted.pixelColor(handle.center());
    // Two levels of slack absorb the rounding of blended channels.
    EXPECT_NEAR(drawn.red(), over(handleColour.red(), groove.red()), 2);
    EXPECT_NEAR(drawn.green(), over(handleColour.green(), groove.green()), 2);
    EXPECT_NEAR(drawn.blue(), over(handleColour.blue(), groove.blue()), 2);
    EXPECT_NE(drawn, groove);
    EXPECT_EQ(painted.pixelColor(handle.center().x(), handle.top() - 3), groove) << "the groove stays bare";

    // Dragging what is drawn moves the list.
    QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
    QTest::mouseMove(bar, handle.center() + QPoint(0, 60));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, handle.center() + QPoint(0, 60));
    EXPECT_GT(bar->value(), 0);
    EXPECT_GT(bar->handleRect().top(), handle.top());
    // A click on the bare groove below pages on.
    const int dragged = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(handle.center().x(), bar->height() - 15));
    EXPECT_GT(bar->value(), dragged);
}

TEST(ZeltaScrollBar, NothingToScrollDrawsNoHandle) {
    ScrolledList scrolled(2);
    // The range is set directly, so the result does not depend on how the view lays out two rows.
    scrolled.bar->setRange(0, 0);
    EXPECT_TRUE(scrolled.bar->handleRect().isEmpty());
}

} // namespace
} // namespace kavrin
