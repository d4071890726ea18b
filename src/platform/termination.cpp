#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kavrin {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signalPipe[2] = {-1, -1};
// Read inside the handlers: lock-free atomics only.
std::atomic<long> graceMs{kTerminationGrace.count()};
// The signal that asked for the end, while the loop has not taken it up; 0 otherwise.
std::atomic<int> pending{0};
static_assert(std::atomic<long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void setTimer(long ms) {
    itimerval timer{};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void onSignal(int sig) {
    // Only async-signal-safe calls here. The loop picks the byte up; the timer ends the process
    // should it not.
    int none = 0;
    if (pending.compare_exchange_strong(none, sig)) {
        setTimer(graceMs.load());
    }
    if (signalPipe[0] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
    }
}

// The loop did not answer in time: the process ends by the signal that asked, as by default.
void onGraceOver(int) {
    const int sig = pending.load();
    if (sig == 0) {
        return;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void endOnTerminationSignals(std::chrono::milliseconds grace) {
    graceMs = std::max<long>(1, long(grace.count()));
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }
    struct sigaction over {};
    over.sa_handler = onGraceOver;
    sigemptyset(&over.sa_mask);
    over.sa_flags = SA_RESTART;
    ::sigaction(SIGALRM, &over, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : kEndingSignals) {
        ::sigaction(sig, &action, nullptr);
    }
}

void quitOnTerminationSignals(QCoreApplication &app) {
    if (signalPipe[0] < 0) {
        endOnTerminationSignals(std::chrono::milliseconds(graceMs.load()));
    }
    if (signalPipe[1] < 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
        // The loop has it: the quit is clean, however long it takes.
        pending = 0;
        setTimer(0);
        app.quit();
    });
}

} // namespace kavrin
