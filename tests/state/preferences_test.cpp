#include "state/preferences.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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

INSTANTIATE_TEST_SUITE_P(Stores, PreferencesTest, ::testing::Values("memory", "settings file"), [](const auto &info) {
    return std::string(info.param) == "memory" ? "Memory" : "SettingsFile";
});

} // namespace
} // namespace kavrin
