/*
 * Carries a settings change from the gear on the Import screen to a second ProviderContainer that
 * reads it back from the preferences file. The test edits the class list and the colour style
 * through the real widgets and confirms, then compares the backend's row and the restarted stores
 * with the ids noted before Confirm. The settings page may be rebuilt between steps, so the tab is
 * found again after a change before it is used.
 */
#include "app/app_screens.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "engines/services/supabase_client.h"
#include "fake_clock.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "features/import/home.h"
#include "features/kit/home_preferences.h"
#include "features/kit/settings_picker.h"
#include "features/settings/internal/view/controls/cancel_save.h"
#include "features/settings/internal/view/controls/category_list.h"
#include "features/settings/internal/view/controls/import_track_view.h"
#include "import_screen_rig.h"
#include "local_server_child.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "services_sim.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/platform/hot_keys.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Keeps list order and duplicates, so comparing two results checks the order of the classes as
// well as which ones are there.
QStringList idsOf(const std::vector<InstrumentClass> &classes) {
    QStringList ids;
    for (const InstrumentClass &instrumentClass : classes) {
        ids << instrumentClass.id;
    }
    return ids;
}

// From the Import screen's settings button: a class added and dragged to the top, Logic Pro's
// colour style chosen, Confirm. The backend gets the classes, and the next start (a fresh
// container over the same preferences, through the Import screen's loader) finds them and both
// colour styles again.
TEST(ImportRoad, ConfirmedSettingsSurviveARestart) {
    // The rig further down refers to these objects, so they are declared before it and destroyed
    // after it.
    test::LocalServerChild localServer;
    test::ServicesSim services;
    QTemporaryDir folder;
    test::FakeClock clock(test::FakeClock::Mode::manual);
    e2e::NoDawRunning processes;
    MemorySecretStore secrets;
    SupabaseClient backend({services.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    HotKeys hotKeys;
    test::InstalledTheme theme;
    e2e::ImportScreenRig screen(
        {.clock = clock, .screenClock = clock, .processes = processes, .localServer = localServer, .folder = folder.path()});
    screen.context->backend = &backend;
    screen.context->hotKeys = &hotKeys;
    Home *home = screen.show({1100, 800});
    Navigator &navigator = *screen.navigator;
    ProviderContainer &providers = *screen.providers;
    const QString preferencesFile = screen.preferencesFile();
    ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));
    const auto classes = providers.read(instrumentProvider);
    // The wait for the handles looks up the row above the added one, at rowCount() - 2, so one
    // class must exist beforehand.
    ASSERT_FALSE(classes->instruments.empty());

    QWidget *gear = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        gear = home->findChild<QWidget *>(u"settingsButton"_s);
        return gear != nullptr && gear->isVisible();
    }));
    QTest::mouseClick(gear, Qt::LeftButton);
    ImportTrackTab *tab = nullptr;
    // Overwrites `tab` on each call and leaves it null when the top route holds no tab, so a stale
    // pointer isn't kept.
    const auto findTab = [&] {
        tab = navigator.top().widget != nullptr ? navigator.top().widget->findChild<ImportTrackTab *>() : nullptr;
        return tab != nullptr && tab->isVisible();
    };
    ASSERT_TRUE(test::spinUntil(findTab));

    QTest::mouseClick(tab->findChild<ZeltaTextButton *>(u"addCategory"_s), Qt::LeftButton);
    // The new row is shown and laid out a turn or two after it is added; until then its handle
    // sits at the list's top, too close to the drop point for a drag to begin.
    CategoryList *list = nullptr;
    QWidget *handle = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // The rows can lag behind the store after the click; equal counts mean the list has caught
        // up with the added class.
        if (!findTab() || tab->categoryList()->rowCount() != int(classes->instruments.size())) {
            return false;
        }
        list = tab->categoryList();
        handle = list->handleAt(list->rowCount() - 1);
        const QWidget *above = list->handleAt(list->rowCount() - 2);
        return handle != nullptr && above != nullptr && handle->isVisible() &&
               handle->mapTo(list, QPoint()).y() > above->mapTo(list, QPoint()).y();
    }));
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The drop point is 2 px below the list's top, but QTest wants it in the handle's own
    // coordinates. With the handle's origin 200 px down the list, y becomes 2 - 200 = -198.
    const QPoint top = handle->mapFrom(list, QPoint(handle->mapTo(list, start).x(), 2));
    QTest::mouseMove(handle, top);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, top);
    ASSERT_EQ(classes->instruments.front().id, u"Custom"_s);
    // The drop has already reordered the live store, so the expected order is taken here: classes
    // A and B plus the new one now read Custom, A, B.
    const QStringList confirmedIds = idsOf(classes->instruments);

    // The picker's choices depend on the current DAW. Waiting for four labels keeps choose(3) from
    // acting on the list shown before the switch.
    providers.read(utilityStatesProvider)->setCurrentDaw(RunningDaw::logic);
    ASSERT_TRUE(test::spinUntil([&] {
        if (!findTab()) {
            return false;
        }
        auto *picker = tab->findChild<SettingsPickerWidget *>(u"colorStylePicker"_s);
        return picker != nullptr && picker->itemLabels().size() == 4;
    }));
    tab->findChild<SettingsPickerWidget *>(u"colorStylePicker"_s)->choose(3);
    ASSERT_TRUE(test::spinUntil(findTab));
    QTest::mouseClick(tab->findChild<CancelSave *>()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return navigator.depth() == 1; }));

    ASSERT_TRUE(test::spinUntil([&] { return !services.table(u"instrument_list"_s).empty(); }));
    const auto rows = services.table(u"instrument_list"_s);
    // The classes go up as one array in a single row, so the size check below covers the whole
    // list.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["zelta_classes"][0]["id"], "Custom");
    EXPECT_EQ(rows[0]["zelta_classes"].size(), std::size_t(confirmedIds.size()));

    // The next start.
    ProviderContainer restarted(std::make_shared<SettingsPreferences>(preferencesFile));
    // The first container is still alive, so the values must have been written without waiting for
    // its destruction.
    EXPECT_TRUE(loadImportPreferences(*restarted.preferences(), restarted, u"1.0.0"_s));
    EXPECT_EQ(idsOf(restarted.read(instrumentProvider)->instruments), confirmedIds);
    EXPECT_EQ(restarted.read(instrumentProvider)->instruments.front().color, 0xFF122052u);
    EXPECT_EQ(restarted.read(instrumentNotifierProvider)->colorCodeSettingsLogic, u"Auto (24)"_s);
    // The choice made above belongs to the Logic field; this one must come back without it.
    EXPECT_EQ(restarted.read(instrumentNotifierProvider)->colorCodeSettings, u"Color palette"_s);
}

} // namespace
} // namespace kavrin
