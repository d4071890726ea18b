#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace kavrin {

// The user's key-value settings. Stores and loaders reach the platform's store only through this,
// so tests hand in a memory store or a settings file in a temporary folder.
class Preferences {
public:
    virtual ~Preferences() = default;

    // None when the key is absent.
    virtual std::optional<QVariant> value(const QString &key) const = 0;
    // Fails when the store cannot keep the value.
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    bool contains(const QString &key) const { return value(key).has_value(); }
    // Typed reads: none when the key is absent or holds a value of another kind (a settings file
    // gives every value back as text, so "true", "42" and "1.5" count as flag, integer and real).
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<int> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
};

// The platform's store (the app's defaults domain on macOS), or a settings file. A file that can't
// be read as settings is set aside, and so, unopened, is one larger than 1 MiB or no regular file
// of the user's own (a link, a device, a pipe): each time under a name of its own ("<file>.broken",
// then "<file>.broken-2"...; the newest five are kept), and the store starts empty. Nothing is
// ever written through a link. Each write is judged on its own: an earlier failure never marks a later
// write failed.
class SettingsPreferences : public Preferences {
public:
    // The store of the app's organisation and name.
    SettingsPreferences();
    // A file in the INI format, for tests and tools.
    explicit SettingsPreferences(const QString &iniFile);

    std::optional<QVariant> value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    // Where the file found at the start was set aside; none when it was sound or absent.
    const std::optional<QString> &setAsideAtStart() const { return setAsideAtStart_; }

private:
    std::unique_ptr<QSettings> open() const;
    // Sets aside what is at the file's place unless it is a regular file of the user's own (and,
    // with `checkContent`, one that can be read); false when it can't be made safe.
    bool makeFileSafe(bool checkContent);

    QString file_;
    QSettings::Format format_;
    // The platform's own store, reached by name rather than by file.
    bool native_ = false;
    std::optional<QString> setAsideAtStart_;
};

// The text the app shows once when its settings file was set aside.
QString preferencesResetText(const QString &setAsideFile);

// Values held in memory for the run.
class MemoryPreferences : public Preferences {
public:
    std::optional<QVariant> value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    QHash<QString, QVariant> values_;
};

} // namespace kavrin
