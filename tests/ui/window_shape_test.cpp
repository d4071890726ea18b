#include "ui/platform/window_compositing.h"

#include <QCoreApplication>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// Without a compositing manager a see-through pop-up showed a black rectangle around its rounded
// card: its shape must leave the corners (and a shadow margin) out of the window.
TEST(RoundedWindowShape, WithoutBlendingTheCornersAndMarginLeaveTheWindowAndFollowItsSize) {
    const struct {
        int inset;
        QSize first;
        QSize second;
    } cases[] = {{0, {120, 80}, {200, 140}}, {6, {140, 100}, {90, 60}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inset);
        QWidget window(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        window.resize(c.first);
        keepRoundedShape(&window, 10, c.inset, /*composites=*/false);
        // A hidden window gets its resize only when shown, as a pop-up does.
        window.show();
        for (const QSize size : {c.first, c.second}) {
            window.resize(size);
            QCoreApplication::processEvents();
            const QRegion shape = window.mask();
            ASSERT_FALSE(shape.isEmpty());
            EXPECT_FALSE(shape.contains(QPoint(c.inset, c.inset))) << "a corner";
            EXPECT_FALSE(shape.contains(QPoint(size.width() - 1 - c.inset, size.height() - 1 - c.inset)));
            EXPECT_TRUE(shape.contains(QPoint(size.width() / 2, size.height() / 2)));
            EXPECT_TRUE(shape.contains(QPoint(size.width() / 2, c.inset + 1))) << "the top edge's middle";
            if (c.inset > 0) {
                EXPECT_FALSE(shape.contains(QPoint(size.width() / 2, c.inset - 1))) << "the shadow margin";
            }
        }
    }
}

TEST(RoundedWindowShape, WhereTheSystemBlendsTheWindowKeepsItsSoftEdges) {
    QWidget window(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    window.resize(120, 80);
    keepRoundedShape(&window, 10, 0, /*composites=*/true);
    window.resize(150, 90);
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
} // namespace kavrin
