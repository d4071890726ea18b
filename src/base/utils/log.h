#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

namespace kavrin {

class Clock;

enum class LogLevel { debug, info, error };

// "LogLevel.debug", "LogLevel.info", "LogLevel.error".
QString logLevelText(LogLevel level);

// Formats one stamped line at the log clock's current time and prints it.
void logDebug(const QString &message, LogLevel level = LogLevel::debug);
void logInfo(const QString &message);
// Several one-line messages logged together, as that many logDebug calls would: one stamp, one
// lock and, on the console, one write for all of them.
void logDebugLines(std::initializer_list<QString> messages, LogLevel level = LogLevel::debug);

// The app's "print": the text is split at line breaks and each line goes, in order, to the print
// hook. Lines after the first of a multi-line message therefore carry no stamp.
void printLine(const QString &text);

// Where printed lines go. The default writes them to the console; the app installs one that
// also writes the daily log. Returns the previous hook; an empty hook restores the default.
using PrintHook = std::function<void(const QString &line)>;
PrintHook setPrintHook(PrintHook hook);

// Writes one line to the console (standard error) as it is. The UI thread's lines go out together
// as its event loop goes to wait, at the latest.
void writeConsoleLine(const QString &line);
// Writes out at once the console lines still waiting (before the process ends abruptly).
void flushConsole();

// The clock whose local time stamps log lines; the system clock unless a test sets another.
void setLogClock(const Clock *clock);
const Clock &logClock();

} // namespace kavrin
