#pragma once

#include "base/utils/log.h"

#include <QDateTime>
#include <QFile>
#include <QString>

namespace kavrin {

class Clock;

// The daily log: one file per local day under ~/Library/Logs/Zelta, 30 days kept. Writing is one
// unbuffered append per line, so the file is complete up to the last printed line.
class FileLogger {
public:
    // `home` is the user's home folder; empty means HOME is unset and file logging stays off.
    FileLogger(QString home, const Clock &clock);

    FileLogger(const FileLogger &) = delete;
    FileLogger &operator=(const FileLogger &) = delete;

    // Creates the folder, opens today's file, prunes old files and writes the session banner.
    // Any failure leaves file logging off for the run, silently.
    void init();

    // Appends one line to the current day's file, stamping it PRINT when it carries no stamp of
    // its own. Never throws; a failing write loses that line only.
    void write(const QString &line) noexcept;

    bool isOn() const { return !folder_.isEmpty(); }
    QString logFolder() const { return folder_; }

    // Deletes this logger's files last modified more than 30 days ago; leaves anything else alone.
    void pruneOldFiles();

    static QString format(const QString &message, LogLevel level, const QDateTime &time);
    static QString stripFormat(const QString &line);
    static bool isStamped(const QString &line);
    static QString timestamp(const QDateTime &time);
    static QString dateOf(const QDateTime &time);
    static QString fileNameFor(const QString &day);

private:
    void openToday();

    QString home_;
    const Clock &clock_;
    QString folder_;
    QString day_;
    QFile file_;
};

} // namespace kavrin
