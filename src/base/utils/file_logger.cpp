/*
 * Appends log lines to one file a day in the user's log folder. init must come first: it sets the
 * folder, opens the day's file and removes old ones, and until it succeeds write drops each line.
 * write compares the day before each line and changes files when it differs. format and write
 * build the same kind of stamp that isStamped recognises, so a formatted line is not stamped
 * twice.
 */
#include "base/utils/file_logger.h"

#include "base/async/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <iterator>

namespace kavrin {

namespace {

constexpr qint64 kKeepSeconds = 2'592'000; // 30 days

// Checks only as far as the bracket that opens the level, which is enough to tell a stamped line.
const QRegularExpression &stampedPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[)"));
    return re;
}

// The whole prefix with level and source. " *" allows for the spaces that levelTag puts after
// short names.
const QRegularExpression &prefixPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[[A-Z]+ *\] \[[^\]]*\] )"));
    return re;
}

// `n` (never negative) in at least `width` digits, zeros in front. Every printed line is stamped,
// and QString::arg cost more than the rest of the stamp.
void appendPadded(QString &text, int n, int width) {
    // Ten digits hold the largest int, 2147483647.
    char16_t digits[10];
    int count = 0;
    // Collects the digits from the last to the first, and runs at least once so that 0 gives a
    // digit. For 7 in width 3 the loops below add "00" and then "7".
    do {
        digits[count++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0 && count < 10);
    for (int pad = count; pad < width; ++pad) {
        text += QLatin1Char('0');
    }
    while (count > 0) {
        text += QChar(digits[--count]);
    }
}


// Pads to 7 so that messages line up: "INFO" gives "[INFO   ]".
QString levelTag(const QString &name) {
    return QLatin1Char('[') + name.leftJustified(7, QLatin1Char(' ')) + QLatin1Char(']');
}

QString levelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("DEBUG");
    case LogLevel::info:
        return QStringLiteral("INFO");
    case LogLevel::error:
        return QStringLiteral("ERROR");
    }
    // Reached only by a value that is none of the named levels.
    return {};
}

} // namespace

FileLogger::FileLogger(QString home, const Clock &clock) : home_(std::move(home)), clock_(clock) {}

void FileLogger::init() {
    if (home_.isEmpty()) {
        return;
    }
    const QString folder = home_ + QStringLiteral("/Library/Logs/Zelta");
    if (!QDir().mkpath(folder)) {
        return;
    }
    // Set before openToday, which builds the file's path from it.
    folder_ = folder;
    openToday();
    if (!file_.isOpen()) {
        // An empty folder keeps logging off: write returns at once and doesn't try to open a file
        // on a later day.
        folder_.clear();
        return;
    }
    pruneOldFiles();
    write(format(QStringLiteral("════════ Zelta! session started ════════"), LogLevel::info,
                 clock_.now()));
}

void FileLogger::openToday() {
    if (file_.isOpen()) {
        file_.close();
    }
    // The day is kept even when the open fails, so write doesn't try again for each line, only
    // when the day changes.
    day_ = dateOf(clock_.now());
    file_.setFileName(folder_ + QLatin1Char('/') + fileNameFor(day_));
    // Append keeps what earlier sessions of the day wrote. Unbuffered hands each line to the
    // system at once, so it outlives a crash of the program.
    file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void FileLogger::write(const QString &line) noexcept {
    try {
        if (folder_.isEmpty()) {
            return;
        }
        const QDateTime now = clock_.now();
        // The first line after midnight opens the new day's file and goes into it.
        if (dateOf(now) != day_) {
            openToday();
        }
        if (!file_.isOpen()) {
            return;
        }
        QString stamped = line;
        // Lines from format pass as they are; plain ones get the PRINT tag in the same layout, so
        // stripFormat can take it off again.
        if (!isStamped(line)) {
            stamped = timestamp(now) + QLatin1Char(' ') + levelTag(QStringLiteral("PRINT")) +
                      QStringLiteral(" [App] ") + line;
        }
        stamped += QLatin1Char('\n');
        file_.write(stamped.toUtf8());
    } catch (...) {
        // The line is lost; logging must never take the caller down.
    }
}

void FileLogger::pruneOldFiles() {
    if (folder_.isEmpty()) {
        return;
    }
    const QDateTime cutoff = clock_.now().addSecs(-kKeepSeconds);
    const QFileInfoList entries =
        QDir(folder_).entryInfoList({QStringLiteral("debug-logs-*.log")},
                                    QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile()) {
            continue;
        }
        // Age goes by the last change, not by the day in the name.
        if (entry.lastModified() < cutoff) {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

QString FileLogger::format(const QString &message, LogLevel level, const QDateTime &time) {
    // Made once: every printed line carries one.
    static const QString tags[] = {levelTag(levelName(LogLevel::debug)), levelTag(levelName(LogLevel::info)),
                                   levelTag(levelName(LogLevel::error))};
    // The level's number picks the tag, so the tags must stand in the order of the LogLevel
    // values. A number past the end gets its tag built on the spot.
    const auto index = static_cast<std::size_t>(level);
    const QString tag = index < std::size(tags) ? tags[index] : levelTag(levelName(level));
    return timestamp(time) + QLatin1Char(' ') + tag + QStringLiteral(" [App] ") + message;
}

// Needs the whole prefix: a line with a stamp but no source in brackets comes back unchanged,
// although isStamped accepts it.
QString FileLogger::stripFormat(const QString &line) {
    const QRegularExpressionMatch match = prefixPattern().match(line);
    return match.hasMatch() ? line.mid(match.capturedLength()) : line;
}

bool FileLogger::isStamped(const QString &line) { return stampedPattern().match(line).hasMatch(); }

QString FileLogger::timestamp(const QDateTime &time) {
    const QTime t = time.time();
    QString text = dateOf(time);
    // 13 more characters, for " hh:mm:ss.mmm".
    text.reserve(text.size() + 13);
    text += QLatin1Char(' ');
    appendPadded(text, t.hour(), 2);
    text += QLatin1Char(':');
    appendPadded(text, t.minute(), 2);
    text += QLatin1Char(':');
    appendPadded(text, t.second(), 2);
    text += QLatin1Char('.');
    appendPadded(text, t.msec(), 3);
    return text;
}

// Also decides when write changes files, as the text is compared with `day_`.
QString FileLogger::dateOf(const QDateTime &time) {
    const QDate d = time.date();
    QString text = QString::number(d.year());
    // 6 more characters, for the month and day with their dashes.
    text.reserve(text.size() + 6);
    text += QLatin1Char('-');
    appendPadded(text, d.month(), 2);
    text += QLatin1Char('-');
    appendPadded(text, d.day(), 2);
    return text;
}

QString FileLogger::fileNameFor(const QString &day) {
    return QStringLiteral("debug-logs-") + day + QStringLiteral(".log");
}

} // namespace kavrin
