#include "base/utils/log.h"

#include "base/async/clock.h"
#include "base/utils/file_logger.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace kavrin {

namespace {

struct PrintState {
    // Recursive: a hook may itself log (a failing write reported to the console, say).
    std::recursive_mutex mutex;
    PrintHook hook;
    const Clock *clock = nullptr;
};

PrintState &state() {
    static PrintState s;
    return s;
}

// The console lines the UI thread writes while its event loop runs, written together as the loop
// goes to wait for events: one call into the system a turn, not one a line (each cost 5-10 us, on a
// pipe more). Other threads, and the UI thread before its loop first runs or once the application
// quits, write at once, after what waits, so the order holds.
class ConsoleBuffer {
public:
    void write(const QByteArray &line) {
        std::lock_guard lock(mutex_);
        if (!waitsForTurnEnd()) {
            flushLocked();
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
            return;
        }
        pending_ += line;
        if (pending_.size() >= kMostPending) {
            flushLocked();
        }
    }

    void flush() {
        std::lock_guard lock(mutex_);
        waitsForTurnEnd();
        flushLocked();
    }

    // At exit: what waits goes out, and nothing is hooked anew.
    void flushAtExit() {
        std::lock_guard lock(mutex_);
        flushLocked();
    }

private:
    static constexpr qsizetype kMostPending = 64 * 1024;

    bool waitsForTurnEnd() {
        QCoreApplication *app = QCoreApplication::instance();
        if (app == nullptr || QThread::currentThread() != app->thread()) {
            return false;
        }
        QAbstractEventDispatcher *dispatcher = app->thread()->eventDispatcher();
        if (dispatcher != nullptr && watched_ != dispatcher) {
            watched_ = dispatcher;
            looping_ = false;
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [this] {
                std::lock_guard lock(mutex_);
                looping_ = true;
                flushLocked();
            });
            QObject::connect(app, &QCoreApplication::aboutToQuit, dispatcher, [this] {
                std::lock_guard lock(mutex_);
                looping_ = false;
                flushLocked();
            });
        }
        return dispatcher != nullptr && looping_;
    }

    void flushLocked() {
        if (!pending_.isEmpty()) {
            std::fwrite(pending_.constData(), 1, static_cast<size_t>(pending_.size()), stderr);
            pending_.clear();
        }
    }

    std::mutex mutex_;
    QByteArray pending_;
    QPointer<QAbstractEventDispatcher> watched_;
    bool looping_ = false;
};

// Never destroyed: the event loop's signals may still reach it while statics go at exit.
ConsoleBuffer &consoleBuffer() {
    static ConsoleBuffer *const buffer = [] {
        auto *made = new ConsoleBuffer;
        std::atexit([] { consoleBuffer().flushAtExit(); });
        return made;
    }();
    return *buffer;
}

bool isOneLine(const QString &text) {
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

// When a line is logged, in local time. The system's local time looks at the time zone's file
// for every reading; its offset from UTC only changes as a minute turns (daylight saving), so the
// system clock's offset is looked up once a minute and the lines of that minute reuse it.
QDateTime stampTime() {
    const Clock &clock = logClock();
    if (&clock != &systemClock()) {
        return clock.now();
    }
    constexpr qint64 kMinuteMs = 60 * 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    thread_local qint64 minute = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    if (const qint64 thisMinute = now / kMinuteMs; thisMinute != minute) {
        minute = thisMinute;
        offset = QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(now, Qt::OffsetFromUTC, offset);
}

} // namespace

QString logLevelText(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("LogLevel.debug");
    case LogLevel::info:
        return QStringLiteral("LogLevel.info");
    case LogLevel::error:
        return QStringLiteral("LogLevel.error");
    }
    return {};
}

void logDebug(const QString &message, LogLevel level) {
    printLine(FileLogger::format(message, level, stampTime()));
}

void logInfo(const QString &message) { logDebug(message, LogLevel::info); }

void logDebugLines(std::initializer_list<QString> messages, LogLevel level) {
    const QDateTime now = stampTime();
    std::lock_guard lock(state().mutex);
    QByteArray pending;
    const auto writePending = [&pending] {
        consoleBuffer().write(pending);
        pending.clear();
    };
    for (const QString &message : messages) {
        const QString line = FileLogger::format(message, level, now);
        if (state().hook || !isOneLine(line)) {
            writePending();
            printLine(line);
        } else {
            pending += line.toUtf8();
            pending += '\n';
        }
    }
    writePending();
}

void writeConsoleLine(const QString &line) { consoleBuffer().write(line.toUtf8() + '\n'); }

void flushConsole() { consoleBuffer().flush(); }

void printLine(const QString &text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // Most texts are one line; the expression would cost more than printing it.
    const QStringList lines = isOneLine(text) ? QStringList{text} : text.split(lineBreak);
    std::lock_guard lock(state().mutex);
    for (const QString &line : lines) {
        if (state().hook) {
            state().hook(line);
        } else {
            writeConsoleLine(line);
        }
    }
}

PrintHook setPrintHook(PrintHook hook) {
    std::lock_guard lock(state().mutex);
    PrintHook previous = std::move(state().hook);
    state().hook = std::move(hook);
    return previous;
}

void setLogClock(const Clock *clock) { state().clock = clock; }

const Clock &logClock() { return state().clock != nullptr ? *state().clock : systemClock(); }

} // namespace kavrin
