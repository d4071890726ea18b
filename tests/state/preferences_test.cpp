/*
 * Checks two preference stores, one in memory and one backed by a settings file, and above all
 * what the file store does when something unusable sits at its path. Tests shared by both stores
 * run from one fixture. The file tests put a link, pipe, folder or damaged file at the path, build
 * the store, and check that the thing itself was moved to a ".broken" name, that the store starts
 * empty, and that a new file can be written and read back. Throughout, a link's target must stay
 * as it was and a pipe must not be opened.
 */
#include "state/preferences.h"

#include "base/async/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Both stores behave alike; the settings file reads every value back as text.
class PreferencesTest : public ::testing::TestWithParam<const char *> {
protected:
    // Each call makes a new store object. The memory store starts empty every time, while the file
    // store is given the same path again and so sees what an earlier one wrote. The parameter is a
    // char pointer, so it is compared through std::string to compare text, not addresses.
    std::shared_ptr<Preferences> make() {
        if (GetParam() == std::string("memory")) {
            return std::make_shared<MemoryPreferences>();
        }
        return std::make_shared<SettingsPreferences>(folder.filePath(u"settings.ini"_s));
    }
    // The fixture is built anew for each test, so every test has its own folder and settings file,
    // deleted when it ends.
    QTemporaryDir folder;
};

TEST_P(PreferencesTest, TypedReadsOfStoredValues) {
    auto preferences = make();
    preferences->setValue(u"isRoutingActive"_s, true);
    preferences->setValue(u"trackHeight"_s, 3);
    preferences->setValue(u"stripTreshold"_s, -90.5);
    // Commas, quotes and equals signs all have a role in an INI file, so this checks that JSON
    // text comes back whole and not as a list.
    preferences->setValue(u"custom_instrument_types"_s, uR"([{"id":"A, b","name":"c=d"}])"_s);

    EXPECT_EQ(preferences->getBool(u"isRoutingActive"_s), true);
    EXPECT_EQ(preferences->getInt(u"trackHeight"_s), 3);
    EXPECT_EQ(preferences->getDouble(u"stripTreshold"_s), -90.5);
    EXPECT_EQ(preferences->getString(u"custom_instrument_types"_s), uR"([{"id":"A, b","name":"c=d"}])"_s);

    // The typed reads return an optional, so EXPECT_FALSE means there is no value. A 0 or false
    // produced by a loose conversion would fail here.
    EXPECT_FALSE(preferences->getInt(u"isRoutingActive"_s)) << "a flag is no number";
    EXPECT_FALSE(preferences->getBool(u"trackHeight"_s));
    EXPECT_FALSE(preferences->getInt(u"custom_instrument_types"_s));
    EXPECT_FALSE(preferences->contains(u"moveTracks"_s));
    EXPECT_FALSE(preferences->getString(u"moveTracks"_s));

    preferences->remove(u"trackHeight"_s);
    EXPECT_FALSE(preferences->contains(u"trackHeight"_s));
}

TEST_P(PreferencesTest, ValuesOutliveTheStoreObjectOnlyInTheFile) {
    // The temporary store is gone at the end of this statement, so the next line can find the
    // value only if it reached the file.
    make()->setValue(u"presetName"_s, u"Live"_s);
    const bool kept = make()->contains(u"presetName"_s);
    EXPECT_EQ(kept, GetParam() == std::string("settings file"));
}

TEST(SettingsPreferences, ThePlatformStoreWorksWithOnlyTheAppNameSet) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Points the per-user settings at a temporary folder, so the test stays out of the user's real
    // ones. This must come before the store is built, because QSettings works out its path on
    // construction.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(u"KavrinPreferencesProbe"_s);
    {
        SettingsPreferences preferences;
        EXPECT_NO_THROW(preferences.setValue(u"moveTracks"_s, true));
        // A second store object reads the value while the first is still alive.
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

    // The same store object is kept while the obstacle is replaced by a real folder. An error
    // remembered from the first write would make the next ones throw as well.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"prefs"_s));
    EXPECT_NO_THROW(preferences.setValue(u"isStripSilenceActive"_s, false));
    EXPECT_NO_THROW(preferences.setValue(u"presetName"_s, u"Live"_s));
    // Reading through a new object on the same path shows that the value reached the file and is
    // not just held in memory.
    EXPECT_EQ(SettingsPreferences(blocker + u"/settings.ini"_s).getString(u"presetName"_s), u"Live"_s);
}

// What may be found where the settings file belongs.
struct FoundCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    // Puts it at `file` inside `folder`; false when this machine can't make it.
    std::function<bool(const QString &folder, const QString &file)> make;
    // True when the store must move the thing to a ".broken" name and start empty; false when it
    // may use the file, or finds none.
    bool setAside;
};

QString typeAt(const QString &path) {
    struct stat info {};
    // lstat looks at a link itself rather than at its target, so a link is told apart from a file
    // and a dangling link still counts as present. Any failure of the call reads as "none".
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return u"none"_s;
    }
    if (S_ISLNK(info.st_mode)) {
        return u"link"_s;
    }
    if (S_ISREG(info.st_mode)) {
        // The owner is compared with the effective user, so a regular file of another user gets a
        // name of its own. The test can then tell that the file moved aside is still the other
        // user's.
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

// Creates the file or replaces its contents, and reports false on a short write, so that a
// half-made case is not taken for a real one.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Follows links, and gives empty bytes when the file can't be opened, so a missing file fails a
// comparison with the expected contents.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray ownTarget = "[General]\npresetName=Target\n";

// Sound settings ("presetName" is "Live") padded to `size` bytes.
QByteArray paddedSettings(qsizetype size) {
    QByteArray bytes = "[General]\npresetName=Live\npadding=";
    // Makes the result exactly `size` bytes long: the text so far is 34 bytes and the closing
    // newline takes one more, so 1048577 needs 1048542 letters. `size` must be at least 35.
    bytes += QByteArray(size - bytes.size() - 1, 'x');
    bytes += '\n';
    return bytes;
}

class SettingsFileFound : public ::testing::TestWithParam<FoundCase> {};

TEST_P(SettingsFileFound, OnlyASoundFileOfTheUsersOwnIsReadAndWritten) {
    QTemporaryDir folder;
    const QString file = folder.filePath(u"settings.ini"_s);
    // Giving a file to another user normally needs extra rights, so that case is skipped on an
    // ordinary account.
    if (!GetParam().make(folder.path(), file)) {
        GTEST_SKIP() << "this machine can't make the case";
    }
    // Noted before the store is built, since building it is what moves the thing away.
    const QString before = typeAt(file);

    SettingsPreferences preferences(file);
    EXPECT_EQ(preferences.setAsideAtStart().has_value(), GetParam().setAside);
    if (GetParam().setAside) {
        EXPECT_EQ(*preferences.setAsideAtStart(), file + u".broken"_s);
        // The thing itself moved, links not followed.
        EXPECT_EQ(typeAt(file + u".broken"_s), before);
        EXPECT_FALSE(preferences.contains(u"presetName"_s));
    }
    // Writing must work in every case, also after something was set aside, because the path is
    // then free for a new file.
    preferences.setValue(u"accessibility"_s, true);

    EXPECT_EQ(typeAt(file), u"file"_s);
    EXPECT_EQ(SettingsPreferences(file).getBool(u"accessibility"_s), true);
    // Whatever a link pointed at is untouched.
    EXPECT_EQ(readFile(folder.filePath(u"target.ini"_s)), ownTarget);
    // Had the link to the device been followed when it was moved or replaced, this would no longer
    // be a device.
    EXPECT_EQ(typeAt(u"/dev/null"_s), u"other"_s);
}

// Every case gets a target file, also those without a link, so the check that it is unchanged can
// run for all of them.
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
                      // A valid line followed by control bytes: the whole file is set aside, and
                      // the readable part is not used.
                      return withTarget(folder) && writeFile(file, QByteArray("a=b\n\x01\x02", 6));
                  },
                  true},
        FoundCase{"ALinkToAFileOfTheUsers",
                  [](const QString &folder, const QString &file) {
                      // The target is sound and the user's own, but a link is set aside all the
                      // same. Writing through it would change a file somewhere else.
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
                      // An existence check that follows links would call this path empty, and a
                      // write could then create the missing target.
                      return withTarget(folder) && QFile::link(folder + u"/missing.ini"_s, file);
                  },
                  true},
        FoundCase{"AFifo",
                  [](const QString &folder, const QString &file) {
                      // Opening a pipe for reading waits until someone opens it for writing, so
                      // the kind of file has to be checked before any open.
                      return withTarget(folder) && ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0;
                  },
                  true},
        FoundCase{"ASoundFileOfJustUnder1MiB",
                  [](const QString &folder, const QString &file) {
                      // 1 MiB is 1048576 bytes, so this file has 1048512 and must be read as
                      // usual. The next size case is a single byte over the limit.
                      return withTarget(folder) && writeFile(file, paddedSettings((1 << 20) - 64));
                  },
                  false},
        // Never parsed: a file of a gigabyte would hold the start for half a minute.
        FoundCase{"AFileOfMoreThan1MiB",
                  [](const QString &folder, const QString &file) {
                      return withTarget(folder) && writeFile(file, paddedSettings((1 << 20) + 1));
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

// The names are mapped by hand because "settings file" has a space, which a test name can't
// contain.
INSTANTIATE_TEST_SUITE_P(Stores, PreferencesTest, ::testing::Values("memory", "settings file"), [](const auto &info) {
    return std::string(info.param) == "memory" ? "Memory" : "SettingsFile";
});

// Damaged settings found at one start after another: each is set aside under a name of its own,
// the one the user is told, and only the newest five stay.
TEST(SettingsPreferences, EachFileSetAsideKeepsItsOwnNameAndTheNewestFiveStay) {
    QTemporaryDir folder;
    const QString file = folder.filePath(u"settings.ini"_s);
    const struct {
        const char *name;
        std::function<bool()> make;
    } damaged[] = {
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; }},
        {"a file of more than 1 MiB", [&] { return writeFile(file, paddedSettings((1 << 20) + 1)); }},
        {"bytes that are no settings", [&] { return writeFile(file, "\xff"); }},
        {"a link", [&] { return writeFile(folder.filePath(u"target.ini"_s), ownTarget) &&
                                QFile::link(folder.filePath(u"target.ini"_s), file); }},
        {"a folder", [&] { return QDir(folder.path()).mkdir(u"settings.ini"_s); }},
        {"a pipe again", [&] { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; }},
        {"bytes that are no settings again", [&] { return writeFile(file, "\xfe"); }},
    };
    // Collects the names in the order they were reported, one for each start.
    QStringList told;
    for (const auto &found : damaged) {
        SCOPED_TRACE(found.name);
        ASSERT_TRUE(found.make());
        const QString before = typeAt(file);
        // Nothing is written through this store, so the path stays free once the thing is moved
        // away. A settings file left there would make the next mkfifo, link or mkdir fail.
        const SettingsPreferences preferences(file);
        ASSERT_TRUE(preferences.setAsideAtStart().has_value());
        const QString aside = *preferences.setAsideAtStart();
        EXPECT_FALSE(told.contains(aside));
        EXPECT_EQ(typeAt(aside), before);
        // The message for the user has to name the full path, so that the file can be found again.
        EXPECT_TRUE(preferencesResetText(aside).contains(aside));
        EXPECT_FALSE(preferences.contains(u"presetName"_s));
        told << aside;
    }
    EXPECT_EQ(told, (QStringList{file + u".broken"_s, file + u".broken-2"_s, file + u".broken-3"_s,
                                 file + u".broken-4"_s, file + u".broken-5"_s, file + u".broken-6"_s,
                                 file + u".broken-7"_s}));
    // Seven things were set aside and five stay, so ".broken" and ".broken-2" are gone while "-3"
    // to "-7" remain. The numbers run on, so a name the user was told earlier does not come to
    // stand for something else.
    for (qsizetype i = 0; i < told.size(); ++i) {
        EXPECT_EQ(typeAt(told[i]) != u"none"_s, i >= 2) << told[i].toStdString();
    }
    EXPECT_EQ(readFile(folder.filePath(u"target.ini"_s)), ownTarget);
}

// The platform's own store beside a pipe (a slip of a sync tool, or a trap): the start goes on
// without opening it. Ends the wait by opening the pipe's other end if the start is held.
TEST(SettingsPreferences, ThePlatformStoreStartsBesideAPipeWithoutOpeningIt) {
    // With no organisation name set, the application's name serves for the folder too: the store's
    // file is <app>/<app>.conf below the settings folder, and <app>.conf beside that folder is the
    // organisation's.
    const QString app = u"KavrinPreferencesPipe"_s;
    const struct {
        const char *name;
        // Where the pipe goes, below the settings folder.
        QString pipe;
        // The organisation's file is not the store's own, so a pipe there stays where it is; it
        // only must not be opened.
        bool setAside;
    } cases[] = {
        {"in place of its file", app + u'/' + app + u".conf"_s, true},
        {"in place of the organisation's file beside it", app + u".conf"_s, false},
    };
    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(app);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so nothing set aside in the first can be met in the second.
        QTemporaryDir home;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        ASSERT_TRUE(QDir(home.path()).mkpath(app));
        const QString pipe = home.filePath(c.pipe);
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

        // The start runs on its own thread, because opening a pipe without a writer would block
        // for good. The main thread can then time out after 20 seconds and report it.
        auto started = std::async(std::launch::async, [] {
            SettingsPreferences preferences;
            preferences.setValue(u"moveTracks"_s, true);
            return std::make_pair(preferences.setAsideAtStart(), SettingsPreferences().getBool(u"moveTracks"_s));
        });
        if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the start opened the pipe";
            // Opening the writing end releases a reader that is stuck, and closing it again gives
            // that reader an end of file. Without this, get() below would wait forever. O_NONBLOCK
            // keeps this open from hanging when no reader is there.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        // get() also passes on an exception thrown in the thread, so a failed write would show up
        // here.
        const auto [aside, moveTracks] = started.get();
        EXPECT_EQ(aside.has_value(), c.setAside);
        if (c.setAside) {
            EXPECT_EQ(*aside, pipe + u".broken"_s);
            EXPECT_EQ(typeAt(pipe + u".broken"_s), u"fifo"_s);
        } else {
            EXPECT_EQ(typeAt(pipe), u"fifo"_s);
        }
        EXPECT_EQ(moveTracks, true);
    }
    QCoreApplication::setApplicationName(oldName);
}

} // namespace
} // namespace kavrin
