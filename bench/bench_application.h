#pragma once

#include <QApplication>

#include <ctime>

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

// The calling thread's own CPU time: on a loaded machine the wall time also counts the waits for a core.
inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace kavrin::bench
