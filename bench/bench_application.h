#pragma once

#include <QApplication>

namespace kavrin::bench {

// The widgets' application, offscreen unless the caller chose a platform; made once for the run.
inline void ensureApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "kavrin_bench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace kavrin::bench
