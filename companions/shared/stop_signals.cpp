/*
 * Turns SIGINT and SIGTERM into stop calls made from an ordinary thread, which is free of the
 * limits on signal handlers. One helper builds the set both blocked and waited for, so the two
 * can't drift apart. The watcher repeats stop every 10 ms, so stop must bear repeated calls.
 */
#include "stop_signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace kavrin::companions {

namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void blockStopSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void serveUntilStopSignal(const std::function<void()> &serve, const std::function<void()> &stop) {
    std::atomic<bool> served{false};
    std::thread watcher([&] {
        const sigset_t signals = stopSignals();
        int signal = 0;
        sigwait(&signals, &signal);
        while (!served) {
            stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    try {
        serve();
    } catch (...) {
        // Set before the kill, so a watcher woken by it leaves without calling stop.
        served = true;
        ::kill(::getpid(), SIGTERM); // wakes the watcher; the signal stays blocked
        watcher.join();
        throw;
    }
    served = true;
    ::kill(::getpid(), SIGTERM);
    watcher.join();
}

} // namespace kavrin::companions
