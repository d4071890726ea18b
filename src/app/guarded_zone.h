#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace kavrin {

class Clock;
class FileLogger;
class LogInterceptor;

// Where every printed line and every uncaught error of the run ends up. While installed:
// - each printed line (ours and Qt's messages) goes to the daily log, stamped PRINT when it has no
//   stamp, and without its stamp to the analytics buffer and the console;
// - an uncaught error (a task started without waiting, an event handler, std::terminate) becomes
//   one "Uncaught error: " entry with the stack where there is one, written to the daily log and
//   the analytics buffer but not to the console.
class GuardedZone {
public:
    using ConsoleWriter = std::function<void(const QString &line)>;

    GuardedZone(FileLogger &logger, LogInterceptor &interceptor, const Clock &clock,
                ConsoleWriter console = {});
    ~GuardedZone();
    GuardedZone(const GuardedZone &) = delete;
    GuardedZone &operator=(const GuardedZone &) = delete;

    void print(const QString &line);
    void reportUncaught(const QString &text, const QString &stack);

private:
    FileLogger &logger_;
    LogInterceptor &interceptor_;
    const Clock &clock_;
    ConsoleWriter console_;
};

// The application object of the run: an exception escaping an event handler is reported as
// uncaught and the event counts as not handled, so the app goes on.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kavrin
