/*
 * Catches printed lines, Qt messages and uncaught errors through process-wide hooks that last as
 * long as the zone object. Entries made on the zone's own thread are written straight away, after
 * whatever is waiting; those from other threads go into a locked queue that a posted call empties.
 * Termination takes a shorter path, since the event loop may never run again. GuardedApplication
 * feeds exceptions from event handlers into the same uncaught error route.
 */
#include "app/guarded_zone.h"

#include "app/log_interceptor.h"
#include "base/async/clock.h"
#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/file_logger.h"
#include "base/utils/log.h"

#include <QThread>

#include <cstdlib>
#include <exception>
#include <utility>

namespace kavrin {

namespace {

// Kept outside the class because a terminate handler is a plain function and can't capture the
// zone. It holds one zone at a time.
GuardedZone *installedZone = nullptr;
std::terminate_handler previousTerminate = nullptr;

void forwardQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    printLine(message);
    // Qt ends the process after a fatal message.
    if (type == QtFatalMsg) {
        flushConsole();
    }
}

// May run on any thread and must not return, so it ends in abort. The console is flushed first
// because abort doesn't do it.
[[noreturn]] void reportTermination() {
    if (installedZone != nullptr) {
        if (const std::exception_ptr error = std::current_exception()) {
            QString stack = errorStack(error);
            if (stack.isEmpty()) {
                // Where the process ends is the best stack left for a foreign exception.
                stack = Failure("terminate").stack();
            }
            installedZone->reportFatal(errorText(error), stack);
        } else {
            installedZone->reportFatal(QStringLiteral("std::terminate called without an exception"),
                                       Failure("terminate").stack());
        }
    }
    flushConsole();
    std::abort();
}

} // namespace

GuardedZone::GuardedZone(FileLogger &logger, LogInterceptor &interceptor, const Clock &clock,
                         ConsoleWriter console)
    : logger_(logger), interceptor_(interceptor), clock_(clock),
      console_(console ? std::move(console) : ConsoleWriter(writeConsoleLine)) {
    // Set before the terminate handler that reads it, just as the print hook is set before Qt's
    // messages are sent to printLine. The destructor takes them down in reverse.
    installedZone = this;
    setPrintHook([this](const QString &line) { print(line); });
    setUncaughtErrorHandler([this](const QString &text, const QString &stack) { reportUncaught(text, stack); });
    qInstallMessageHandler(forwardQtMessage);
    previousTerminate = std::set_terminate(reportTermination);
}

GuardedZone::~GuardedZone() {
    std::set_terminate(previousTerminate);
    qInstallMessageHandler(nullptr);
    setUncaughtErrorHandler({});
    setPrintHook({});
    installedZone = nullptr;
    // No thread can queue more now; what is queued still reaches the file.
    handleQueued();
}

void GuardedZone::print(const QString &line) {
    const QString bare = FileLogger::stripFormat(line);
    console_(bare);
    handleOrQueue(Entry{line, bare});
}

void GuardedZone::reportUncaught(const QString &text, const QString &stack) {
    const QString entry = uncaughtErrorText(text, stack);
    // Stamped now, so an entry that waits in the queue still carries the time of the error and not
    // that of its writing.
    handleOrQueue(Entry{FileLogger::format(entry, LogLevel::error, clock_.now()), entry});
}

void GuardedZone::reportFatal(const QString &text, const QString &stack) {
    if (onZoneThread()) {
        handleQueued();
        reportUncaught(text, stack);
        return;
    }
    // The event loop will never get to a queued line now.
    logger_.write(FileLogger::format(uncaughtErrorText(text, stack), LogLevel::error, clock_.now()));
}

bool GuardedZone::onZoneThread() const { return QThread::currentThread() == receiver_.thread(); }

void GuardedZone::handleOrQueue(Entry entry) {
    if (onZoneThread()) {
        // Lines queued earlier go first.
        handleQueued();
        handle(entry);
        return;
    }
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(entry));
    // Only the first line of a batch posts a call: if three arrive before the loop turns, the
    // first finds false and posts, the other two find true and are picked up by that same call.
    if (!std::exchange(handlingPosted_, true)) {
        QMetaObject::invokeMethod(&receiver_, [this] { handleQueued(); }, Qt::QueuedConnection);
    }
}

void GuardedZone::handleQueued() {
    std::vector<Entry> entries;
    {
        // The lock covers the swap alone. Handling under it would deadlock if a line were printed
        // meanwhile, as that comes back here and the mutex isn't recursive. Clearing the flag
        // under the same lock makes a line queued after the swap post a new call.
        std::lock_guard lock(queueMutex_);
        entries.swap(queue_);
        handlingPosted_ = false;
    }
    for (const Entry &entry : entries) {
        handle(entry);
    }
}

void GuardedZone::handle(const Entry &entry) {
    logger_.write(entry.fileLine);
    interceptor_.log(entry.bare);
}

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUncaughtError(std::current_exception());
        return false;
    }
}

} // namespace kavrin
