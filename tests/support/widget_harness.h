#pragma once

// Helpers for widget tests (programs built with WIDGETS).

#include "ui/theme/zelta_theme.h"

#include <QApplication>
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

// Installs a theme for the whole application while it lives, then puts the old look back.
class InstalledTheme {
public:
    explicit InstalledTheme(const ZeltaTheme &theme = buildZeltaTheme())
        : palette_(QApplication::palette()), font_(QApplication::font()),
          styleSheet_(qApp->styleSheet()) {
        installZeltaTheme(*qApp, theme);
    }
    ~InstalledTheme() {
        clearZeltaTheme(qApp);
        qApp->setStyleSheet(styleSheet_);
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }
    InstalledTheme(const InstalledTheme &) = delete;
    InstalledTheme &operator=(const InstalledTheme &) = delete;

private:
    QPalette palette_;
    QFont font_;
    QString styleSheet_;
};

} // namespace kavrin::test
