#include "state/preferences.h"

#include "base/async/errors.h"
#include "base/utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {

using namespace Qt::StringLiterals;

std::optional<QString> Preferences::getString(const QString &key) const {
    const std::optional<QVariant> stored = value(key);
    if (!stored || !stored->canConvert<QString>()) {
        return std::nullopt;
    }
    return stored->toString();
}

std::optional<bool> Preferences::getBool(const QString &key) const {
    const std::optional<QVariant> stored = value(key);
    if (!stored) {
        return std::nullopt;
    }
    if (stored->typeId() == QMetaType::Bool) {
        return stored->toBool();
    }
    const QString text = stored->toString();
    if (text == u"true") {
        return true;
    }
    if (text == u"false") {
        return false;
    }
    return std::nullopt;
}

std::optional<int> Preferences::getInt(const QString &key) const {
    const std::optional<QVariant> stored = value(key);
    if (!stored || stored->typeId() == QMetaType::Bool) {
        return std::nullopt;
    }
    bool ok = false;
    const int number = stored->toString().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const {
    const std::optional<QVariant> stored = value(key);
    if (!stored || stored->typeId() == QMetaType::Bool) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = stored->toString().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

namespace {

// QSettings refuses to read or write without an organisation; the app sets only its name, which
// then serves for both.
QString organisation() {
    const QString name = QCoreApplication::organizationName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

#ifdef Q_OS_MACOS
// The defaults domain is read by the system's preferences service, never by opening the file here.
constexpr bool kNativeByName = true;

QString nativeFile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation(), QCoreApplication::applicationName())
        .fileName();
}
#else
// Elsewhere the platform's store is an INI file, which the app opens by its path: a QSettings made
// by name reads its file, and the organisation's and the system's beside it, as it is made, before
// anything could look at them; a pipe in their place would hold the start for good.
constexpr bool kNativeByName = false;

QString nativeFile() {
    // The folder as QSettings places it (QSettings::setPath included), learnt from a name that has
    // no file, so that nothing of the user's is opened on the way.
    const QString probe = u".kavrin-settings-folder-probe"_s;
    const QString probeFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, probe, probe).fileName();
    const QString folder = QFileInfo(QFileInfo(probeFile).path()).path();
    return folder + u'/' + organisation() + u'/' + QCoreApplication::applicationName() + u".conf"_s;
}
#endif

// Settings are a few kilobytes; anything far larger is not the app's and is never parsed.
constexpr qint64 kLargestSettingsFile = qint64(1) << 20;

// The copies set aside that are kept, the newest ones.
constexpr int kSetAsideKept = 5;

enum class FileState { absent, sound, unsafe, tooLarge, unreadable };

// Looks at the place itself, never through a link, and opens only a regular file of a sane size.
FileState fileState(const QString &file, QSettings::Format format, bool checkContent) {
    struct stat info {};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0) {
        // Nothing there to set aside; a write that can't make the file says so itself.
        return FileState::absent;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return FileState::unsafe;
    }
    if (info.st_size > kLargestSettingsFile) {
        return FileState::tooLarge;
    }
    if (checkContent) {
        QSettings reader(file, format);
        reader.allKeys();
        if (reader.status() == QSettings::FormatError) {
            return FileState::unreadable;
        }
    }
    return FileState::sound;
}

// The copies set aside beside `file` by number: "<file>.broken" is the first, "<file>.broken-<n>"
// the n-th.
std::map<int, QString> setAsideCopies(const QString &file) {
    const QFileInfo info(file);
    const QString first = info.fileName() + u".broken"_s;
    std::map<int, QString> copies;
    const QStringList names =
        info.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : names) {
        if (name == first) {
            copies[1] = info.dir().filePath(name);
            continue;
        }
        if (!name.startsWith(first + u'-')) {
            continue;
        }
        bool ok = false;
        const int number = QStringView(name).sliced(first.size() + 1).toInt(&ok);
        if (ok && number > 1 && QString::number(number).size() == name.size() - first.size() - 1) {
            copies[number] = info.dir().filePath(name);
        }
    }
    return copies;
}

QString setAsideName(const QString &file, int number) {
    return number == 1 ? file + u".broken"_s : file + u".broken-"_s + QString::number(number);
}

// The oldest copies go once more than kSetAsideKept are there; a folder only when it is empty, as
// what the user keeps in one is not the app's to delete.
void pruneSetAsideCopies(const std::map<int, QString> &copies) {
    int surplus = int(copies.size()) - kSetAsideKept;
    for (auto it = copies.begin(); surplus > 0 && it != copies.end(); ++it, --surplus) {
        const QByteArray path = QFile::encodeName(it->second);
        struct stat info {};
        const bool folder = ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        if ((folder ? ::rmdir(path.constData()) : ::unlink(path.constData())) != 0) {
            logDebug(u"The old settings file %1 could not be removed: %2"_s.arg(
                         it->second, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
}

} // namespace

QString preferencesResetText(const QString &setAsideFile) {
    return QStringLiteral("Your settings could not be read, so Kavrin started with its defaults. "
                          "The old settings file was kept as %1.")
        .arg(setAsideFile);
}

SettingsPreferences::SettingsPreferences()
    : file_(nativeFile()), format_(kNativeByName ? QSettings::NativeFormat : QSettings::IniFormat),
      native_(kNativeByName) {
    makeFileSafe(true);
}

SettingsPreferences::SettingsPreferences(const QString &iniFile) : file_(iniFile), format_(QSettings::IniFormat) {
    makeFileSafe(true);
}

bool SettingsPreferences::makeFileSafe(bool checkContent) {
    const FileState state = fileState(file_, format_, checkContent);
    if (state == FileState::absent || state == FileState::sound) {
        return true;
    }
    // Each copy under a name of its own, so an earlier one the user was told of stays.
    std::map<int, QString> copies = setAsideCopies(file_);
    const int number = copies.empty() ? 1 : copies.rbegin()->first + 1;
    const QString aside = setAsideName(file_, number);
    // rename() moves a link itself, never what it points at, and opens nothing.
    if (::rename(QFile::encodeName(file_).constData(), QFile::encodeName(aside).constData()) != 0) {
        logDebug(u"The settings file %1 could not be set aside: %2"_s.arg(file_, QString::fromLocal8Bit(std::strerror(errno))),
                 LogLevel::error);
        return false;
    }
    logDebug(u"The settings file %1 was set aside as %2"_s.arg(file_, aside), LogLevel::error);
    copies[number] = aside;
    pruneSetAsideCopies(copies);
    if (checkContent) {
        setAsideAtStart_ = aside;
    }
    return true;
}

// A fresh object each time: QSettings keeps its first error for its whole life, and its parsed
// file is shared within the process, so opening is cheap.
std::unique_ptr<QSettings> SettingsPreferences::open() const {
    if (native_) {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organisation(),
                                           QCoreApplication::applicationName());
    }
    return std::make_unique<QSettings>(file_, format_);
}

std::optional<QVariant> SettingsPreferences::value(const QString &key) const {
    if (const FileState state = fileState(file_, format_, false);
        state == FileState::unsafe || state == FileState::tooLarge) {
        return std::nullopt;
    }
    const std::unique_ptr<QSettings> settings = open();
    if (!settings->contains(key)) {
        return std::nullopt;
    }
    return settings->value(key);
}

void SettingsPreferences::setValue(const QString &key, const QVariant &value) {
    const QString failed = u"Could not write the setting \"%1\""_s.arg(key);
    if (!makeFileSafe(false)) {
        throw Failure(failed);
    }
    const std::unique_ptr<QSettings> settings = open();
    settings->setValue(key, value);
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        throw Failure(failed);
    }
}

void SettingsPreferences::remove(const QString &key) {
    if (!makeFileSafe(false)) {
        return;
    }
    const std::unique_ptr<QSettings> settings = open();
    settings->remove(key);
    settings->sync();
}

std::optional<QVariant> MemoryPreferences::value(const QString &key) const {
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void MemoryPreferences::setValue(const QString &key, const QVariant &value) {
    values_.insert(key, value);
}

void MemoryPreferences::remove(const QString &key) {
    values_.remove(key);
}

} // namespace kavrin
