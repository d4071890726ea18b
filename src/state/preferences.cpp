#include "state/preferences.h"

#include "base/async/errors.h"
#include "base/utils/log.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

QString nativeFile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation(), QCoreApplication::applicationName())
        .fileName();
}

enum class FileState { absent, sound, unsafe, unreadable };

// Looks at the place itself, never through a link.
FileState fileState(const QString &file, QSettings::Format format, bool checkContent) {
    struct stat info {};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0) {
        // Nothing there to set aside; a write that can't make the file says so itself.
        return FileState::absent;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return FileState::unsafe;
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

} // namespace

QString preferencesResetText(const QString &setAsideFile) {
    return QStringLiteral("Your settings could not be read, so Kavrin started with its defaults. "
                          "The old settings file was kept as %1.")
        .arg(setAsideFile);
}

SettingsPreferences::SettingsPreferences() : file_(nativeFile()), format_(QSettings::NativeFormat), native_(true) {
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
    const QString aside = file_ + u".broken"_s;
    // rename() moves a link itself, never what it points at.
    if (::rename(QFile::encodeName(file_).constData(), QFile::encodeName(aside).constData()) != 0) {
        logDebug(u"The settings file %1 could not be set aside: %2"_s.arg(file_, QString::fromLocal8Bit(std::strerror(errno))),
                 LogLevel::error);
        return false;
    }
    logDebug(u"The settings file %1 was set aside as %2"_s.arg(file_, aside), LogLevel::error);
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
    if (fileState(file_, format_, false) == FileState::unsafe) {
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
