/*
 * Checks that import settings survive a restart. One provider container is filled with values and
 * confirmed into a preferences file, and a second container, built over the same file, loads them
 * back. Only the file's path passes from one to the other, so a value that matches in the second
 * container has gone through the file. The first container has to be gone before the second one
 * opens the file.
 */
#include "engines/daw/protools_data_ops/import_settings_ops.h"
#include "features/kit/home_preferences.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Everything Confirm stores comes back through the Import screen's start-up loader: a setting
// written but never read would be lost at the next start.
TEST(StoredImportSettings, WhatConfirmWritesTheStartUpReadsBack) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"preferences.ini"_s);
    {
        ProviderContainer providers(std::make_shared<SettingsPreferences>(file));
        const auto settings = providers.read(instrumentNotifierProvider);
        const auto classes = providers.read(instrumentProvider);
        classes->setInstrumentClasses({InstrumentClass({.color = 0xFF00BE2D,
                                                        .id = u"Keys"_s,
                                                        .types = {{u"piano"_s, u"Piano"_s, false}},
                                                        .name = u"Keys and Pads"_s,
                                                        .routeOutput = u"Keys Bus"_s})});
        // A value equal to the loader's default would pass even if it had never been stored, so a
        // setting added here needs a value that differs from its default.
        settings->setRenamingStyle(u"2"_s);
        settings->setImportSettings(u"3"_s);
        settings->setImportSettingsLogic(u"2"_s);
        settings->setClipRenameSettings(u"3"_s);
        settings->setClipRenameSettingsLogic(u"2"_s);
        settings->setTrackRenameSettings(u"2"_s);
        settings->setColorCodeSetting(u"None"_s);
        settings->setColorCodeSettingLogic(u"Auto (96)"_s);
        settings->setTrackHeight(7);
        settings->setStripSilenceActive(false);
        settings->setStereoMonoActive(false);
        settings->setPresetName(u"Live"_s);
        // Until this call the values sit only in the first container's notifiers; this is the step
        // that has to carry them to the file.
        confirmImportSettings(providers, nullptr);
    }

    ProviderContainer fresh(std::make_shared<SettingsPreferences>(file));
    EXPECT_TRUE(loadImportPreferences(*fresh.preferences(), fresh, u"1.0.0"_s));
    const InstrumentNotifier &s = *fresh.read(instrumentNotifierProvider);
    // The preset name is optional: value_or turns an unset one into a null string, which shows up
    // as a mismatch with "Live" instead of a read from an empty optional.
    const std::vector<std::pair<QString, QString>> texts = {
        {s.renamingStyle, u"2"_s},         {s.importSettings, u"3"_s},
        {s.importSettingsLogic, u"2"_s},   {s.clipRenameSettings, u"3"_s},
        {s.clipRenameSettingsLogic, u"2"_s}, {s.trackRenameSettings, u"2"_s},
        {s.colorCodeSettings, u"None"_s},  {s.colorCodeSettingsLogic, u"Auto (96)"_s},
        {s.presetName.value_or(QString()), u"Live"_s},
    };
    for (const auto &[loaded, stored] : texts) {
        EXPECT_EQ(loaded, stored);
    }
    EXPECT_EQ(s.trackHeight, 7);
    EXPECT_FALSE(s.isStripSilenceActive);
    EXPECT_FALSE(s.isStereoMonoActive);
    const auto &classes = fresh.read(instrumentProvider)->instruments;
    // Stops the test on a wrong count, because the lines below index the first class.
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].route, u"Keys Bus"_s);
    EXPECT_EQ(classes[0].color, 0xFF00BE2Du);
    EXPECT_EQ(classes[0].types.front().name, u"Piano"_s);
}

} // namespace
} // namespace kavrin
