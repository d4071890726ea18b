#include "app/guarded_zone.h"

#include "app/log_interceptor.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/errors.h"
#include "core/utils/file_logger.h"
#include "core/utils/log.h"

#include <cstdlib>
#include <exception>

namespace kavrin {

namespace {

GuardedZone *installedZone = nullptr;
std::terminate_handler previousTerminate = nullptr;

void forwardQtMessage(QtMsgType, const QMessageLogContext &, const QString &message) { printLine(message); }

[[noreturn]] void reportTermination() {
    if (installedZone != nullptr) {
        if (const std::exception_ptr error = std::current_exception()) {
            QString stack = errorStack(error);
            if (stack.isEmpty()) {
                // Where the process ends is the best stack left for a foreign exception.
                stack = Failure("terminate").stack();
            }
            installedZone->reportUncaught(errorText(error), stack);
        } else {
            installedZone->reportUncaught(QStringLiteral("std::terminate called without an exception"),
                                          Failure("terminate").stack());
        }
    }
    std::abort();
}

} // namespace

GuardedZone::GuardedZone(FileLogger &logger, LogInterceptor &interceptor, const Clock &clock,
                         ConsoleWriter console)
    : logger_(logger), interceptor_(interceptor), clock_(clock),
      console_(console ? std::move(console) : ConsoleWriter(writeConsoleLine)) {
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
}

void GuardedZone::print(const QString &line) {
    logger_.write(line);
    const QString bare = FileLogger::stripFormat(line);
    interceptor_.log(bare);
    console_(bare);
}

void GuardedZone::reportUncaught(const QString &text, const QString &stack) {
    const QString entry = uncaughtErrorText(text, stack);
    interceptor_.log(entry);
    logger_.write(FileLogger::format(entry, LogLevel::error, clock_.now()));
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
