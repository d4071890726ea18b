#include "state/preferences.h"

#include "base/async/errors.h"

#include <QCoreApplication>

namespace kavrin {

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

} // namespace

SettingsPreferences::SettingsPreferences()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, organisation(), QCoreApplication::applicationName()) {
}

SettingsPreferences::SettingsPreferences(const QString &iniFile) : settings_(iniFile, QSettings::IniFormat) {
}

std::optional<QVariant> SettingsPreferences::value(const QString &key) const {
    if (!settings_.contains(key)) {
        return std::nullopt;
    }
    return settings_.value(key);
}

void SettingsPreferences::setValue(const QString &key, const QVariant &value) {
    settings_.setValue(key, value);
    settings_.sync();
    if (settings_.status() != QSettings::NoError) {
        throw Failure(QStringLiteral("Could not write the setting \"%1\"").arg(key));
    }
}

void SettingsPreferences::remove(const QString &key) {
    settings_.remove(key);
    settings_.sync();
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
