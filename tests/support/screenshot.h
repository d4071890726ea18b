#pragma once

// For widget tests: the screenshots in docs/ are taken from the tests that drive those screens.

#include <QDir>
#include <QString>
#include <QWidget>

namespace kavrin::test {

// Saves the widget as it draws now to $KAVRIN_SCREENSHOT_DIR/<fileName> when that is set (run
// e.g. `KAVRIN_SCREENSHOT_DIR=docs build/tests/ui_tests`); otherwise does nothing.
inline void saveScreenshot(QWidget &widget, const QString &fileName) {
    const QString folder = qEnvironmentVariable("KAVRIN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        widget.grab().save(QDir(folder).filePath(fileName));
    }
}

} // namespace kavrin::test
