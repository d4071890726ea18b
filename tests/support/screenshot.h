#pragma once

// For widget tests: the screenshots in docs/ are taken from the tests that drive those screens.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kavrin::test {

// Saves the widget as it draws now to $KAVRIN_SCREENSHOT_DIR/<fileName> when that is set (run
// e.g. `KAVRIN_SCREENSHOT_DIR=docs build/tests/feature_import_tests`); otherwise does nothing.
inline void saveScreenshot(const QPixmap &shot, const QString &fileName) {
    const QString folder = qEnvironmentVariable("KAVRIN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        shot.save(QDir(folder).filePath(fileName));
    }
}

inline void saveScreenshot(QWidget &widget, const QString &fileName) {
    if (!qEnvironmentVariableIsEmpty("KAVRIN_SCREENSHOT_DIR")) {
        saveScreenshot(widget.grab(), fileName);
    }
}

} // namespace kavrin::test
