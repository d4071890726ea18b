#pragma once

// Helpers for widget tests (programs built with WIDGETS).

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kavrin::test {

// Shows the widget as a window and waits until the platform has exposed it, so that QTest input
// reaches it the way a person's would.
// The pointer starts far away, so that nothing is hovered until a test moves it.
inline void showForInput(QWidget &widget) {
    QCursor::setPos(-10000, -10000);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

// The colour painted at `point` (widget coordinates) as the widget draws itself now.
inline QColor pixelAt(QWidget &widget, QPoint point) {
    return widget.grab().toImage().pixelColor(point);
}

} // namespace kavrin::test
