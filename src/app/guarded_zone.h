#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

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
// The log file, the analytics buffer and its sends belong to the thread that made the zone (the
// UI thread): a line from another thread reaches the console at once and is queued for the rest,
// which that thread's event loop handles in the order the lines came.
class GuardedZone {
public:
    using ConsoleWriter = std::function<void(const QString &line)>;

    GuardedZone(FileLogger &logger, LogInterceptor &interceptor, const Clock &clock,
                ConsoleWriter console = {});
    ~GuardedZone();
    GuardedZone(const GuardedZone &) = delete;
    GuardedZone &operator=(const GuardedZone &) = delete;

    // Safe from any thread.
    void print(const QString &line);
    void reportUncaught(const QString &text, const QString &stack);
    // The process is ending: the entry goes to the file now, from whatever thread is ending it.
    void reportFatal(const QString &text, const QString &stack);

    // Handles the lines queued by other threads; on the zone's thread only.
    void handleQueued();

private:
    struct Entry {
        QString fileLine; // as the daily log gets it
        QString bare;     // as the analytics buffer gets it
    };
    void handleOrQueue(Entry entry);
    void handle(const Entry &entry);
    bool onZoneThread() const;

    FileLogger &logger_;
    LogInterceptor &interceptor_;
    const Clock &clock_;
    ConsoleWriter console_;
    // Lives on the zone's thread; queued lines are handled through its event loop.
    QObject receiver_;
    std::mutex queueMutex_;
    std::vector<Entry> queue_;
    bool handlingPosted_ = false;
};

// The application object of the run: an exception escaping an event handler is reported as
// uncaught and the event counts as not handled, so the app goes on.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace kavrin
