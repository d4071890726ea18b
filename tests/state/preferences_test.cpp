#include "state/preferences.h"

#include "base/async/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Both stores behave alike; the settings file reads every value back as text.
class PreferencesTest : public ::testing::TestWithParam<const char *> {
protected:
    std::shared_ptr<Preferences> make() {
        if (GetParam() == std::string("memory")) {
            return std::make_shared<MemoryPreferences>();
        }
        return std::make_shared<SettingsPreferences>(folder.filePath(u"settings.ini"_s));
    }
    QTemporaryDir folder;
};

TEST_P(PreferencesTest, TypedReadsOfStoredValues) {
    auto preferences = make();
    preferences->setValue(u"isRoutingActive"_s, true);
    preferences->setValue(u"trackHeight"_s, 3);
    preferences->setValue(u"stripTreshold"_s, -90.5);
    preferences->setValue(u"custom_instrument_types"_s, uR"([{"id":"A, b","name":"c=d"}])"_s);

    EXPECT_EQ(preferences->getBool(u"isRoutingActive"_s), true);
    EXPECT_EQ(preferences->getInt(u"trackHeight"_s), 3);
    EXPECT_EQ(preferences->getDouble(u"stripTreshold"_s), -90.5);
    EXPECT_EQ(preferences->getString(u"custom_instrument_types"_s), uR"([{"id":"A, b","name":"c=d"}])"_s);

    EXPECT_FALSE(preferences->getInt(u"isRoutingActive"_s)) << "a flag is no number";
    EXPECT_FALSE(preferences->getBool(u"trackHeight"_s));
    EXPECT_FALSE(preferences->getInt(u"custom_instrument_types"_s));
    EXPECT_FALSE(preferences->contains(u"moveTracks"_s));
    EXPECT_FALSE(preferences->getString(u"moveTracks"_s));

    preferences->remove(u"trackHeight"_s);
    EXPECT_FALSE(preferences->contains(u"trackHeight"_s));
}

TEST_P(PreferencesTest, ValuesOutliveTheStoreObjectOnlyInTheFile) {
    make()->setValue(u"presetName"_s, u"Live"_s);
    const bool kept = make()->contains(u"presetName"_s);
    EXPECT_EQ(kept, GetParam() == std::string("settings file"));
}

TEST(SettingsPreferences, ThePlatformStoreWorksWithOnlyTheAppNameSet) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(u"KavrinPreferencesProbe"_s);
    {
        SettingsPreferences preferences;
        EXPECT_NO_THROW(preferences.setValue(u"moveTracks"_s, true));
        EXPECT_EQ(SettingsPreferences().getBool(u"moveTracks"_s), true);
    }
    QCoreApplication::setApplicationName(oldName);
}

// A write that failed leaves the next one to be judged on its own.
TEST(SettingsPreferences, AWriteAfterAFailedOneSucceedsWhenTheFileCanBeWrittenAgain) {
    QTemporaryDir folder;
    const QString blocker = folder.filePath(u"prefs"_s);
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SettingsPreferences preferences(blocker + u"/settings.ini"_s);
    // A file where the folder should be: nothing can be written.
    EXPECT_THROW(preferences.setValue(u"presetName"_s, u"Live"_s), Failure);

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"prefs"_s));
    EXPECT_NO_THROW(preferences.setValue(u"isStripSilenceActive"_s, false));
    EXPECT_NO_THROW(preferences.setValue(u"presetName"_s, u"Live"_s));
    EXPECT_EQ(SettingsPreferences(blocker + u"/settings.ini"_s).getString(u"presetName"_s), u"Live"_s);
}

// What may be found where the settings file belongs.
struct FoundCase {
    const char *name;
    // Puts it at `file` inside `folder`; false when this machine can't make it.
    std::function<bool(const QString &folder, const QString &file)> make;
    bool setAside;
};

QString typeAt(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return u"none"_s;
    }
    if (S_ISLNK(info.st_mode)) {
        return u"link"_s;
    }
    if (S_ISREG(info.st_mode)) {
        return info.st_uid == ::geteuid() ? u"file"_s : u"foreign file"_s;
    }
    if (S_ISFIFO(info.st_mode)) {
        return u"fifo"_s;
    }
    if (S_ISDIR(info.st_mode)) {
        return u"folder"_s;
    }
    return u"other"_s;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray ownTarget = "[General]\npresetName=Target\n";

class SettingsFileFound : public ::testing::TestWithParam<FoundCase> {};

TEST_P(SettingsFileFound, OnlyASoundFileOfTheUsersOwnIsReadAndWritten) {
    QTemporaryDir folder;
    const QString file = folder.filePath(u"settings.ini"_s);
    if (!GetParam().make(folder.path(), file)) {
        GTEST_SKIP() << "this machine can't make the case";
    }
    const QString before = typeAt(file);

    SettingsPreferences preferences(file);
    EXPECT_EQ(preferences.setAsideAtStart().has_value(), GetParam().setAside);
    if (GetParam().setAside) {
        EXPECT_EQ(*preferences.setAsideAtStart(), file + u".broken"_s);
        // The thing itself moved, links not followed.
        EXPECT_EQ(typeAt(file + u".broken"_s), before);
        EXPECT_FALSE(preferences.contains(u"presetName"_s));
    }
    preferences.setValue(u"accessibility"_s, true);

    EXPECT_EQ(typeAt(file), u"file"_s);
    EXPECT_EQ(SettingsPreferences(file).getBool(u"accessibility"_s), true);
    // Whatever a link pointed at is untouched.
    EXPECT_EQ(readFile(folder.filePath(u"target.ini"_s)), ownTarget);
    EXPECT_EQ(typeAt(u"/dev/null"_s), u"other"_s);
}

const auto withTarget = [](const QString &folder) { return writeFile(folder + u"/target.ini"_s, ownTarget); };

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileFound,
    ::testing::Values(
        FoundCase{"Absent", [](const QString &folder, const QString &) { return withTarget(folder); }, false},
        FoundCase{"ASoundFile",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && writeFile(file, "[General]\npresetName=Live\n");
                  },
                  false},
        FoundCase{"OneFFByte",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && writeFile(file, "\xff");
                  },
                  true},
        FoundCase{"ControlBytes",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && writeFile(file, QByteArray("a=b\n\x01\x02", 6));
                  },
                  true},
        FoundCase{"ALinkToAFileOfTheUsers",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && QFile::link(folder + u"/target.ini"_s, file);
                  },
                  true},
        FoundCase{"ALinkToADevice",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && QFile::link(u"/dev/null"_s, file);
                  },
                  true},
        FoundCase{"ADanglingLink",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && QFile::link(folder + u"/missing.ini"_s, file);
                  },
                  true},
        FoundCase{"AFifo",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0;
                  },
                  true},
        FoundCase{"AFolder",
                  [](const QString &folder, const QString &) {
                      return withTarget(folder) && QDir(folder).mkdir(u"settings.ini"_s);
                  },
                  true},
        FoundCase{"AnotherUsersFile",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && writeFile(file, "[General]\npresetName=Theirs\n") &&
                             ::chown(QFile::encodeName(file).constData(), ::geteuid() + 1, ::getegid()) == 0;
                  },
                  true}),
    [](const ::testing::TestParamInfo<FoundCase> &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Stores, PreferencesTest, ::testing::Values("memory", "settings file"), [](const auto &info) {
    return std::string(info.param) == "memory" ? "Memory" : "SettingsFile";
});

} // namespace
} // namespace kavrin
