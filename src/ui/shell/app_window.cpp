/*
 * Sets up a titled window that opens at its smallest allowed size.
 */
#include "ui/shell/app_window.h"

namespace kavrin {

AppWindow::AppWindow(QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Kavrin"));
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
}

} // namespace kavrin
