/*
 * Runs the settings page as a user would: it opens the page on a module's navigator, works the
 * Module tab with clicks, and follows each change to the notifiers and to the preferences. A
 * navigator must have been built before open(), otherwise the call returns without a page, and the
 * window must be shown before anything is clicked. Choices reach the notifier at once, but the
 * preferences are written by Confirm alone, key by key until one is refused. Restore asks through
 * a dialog on the root navigator and then resets the notifiers, again without touching the
 * preferences. Two tables drive the bulk of the checks, one of pickers and one of restored
 * settings.
 */
#include "features/kit/settings_picker.h"
#include "features/settings/internal/view/module_tab.h"
#include "features/settings/internal/view/settings_page.h"
#include "state/app_module_controller.h"
#include "ui/controls/zelta_segmented_control.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/confirmation_dialog.h"

#include "screenshot.h"
#include "settings_rig.h"

#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct SettingsPageTest : ::testing::Test, test::SettingsRig {
    // The rig is a base class, so its container is ready when these are read. The page works on
    // the same container, which lets a test change a setting behind the page and see what the page
    // changed.
    std::shared_ptr<InstrumentNotifier> settings = container.read(instrumentNotifierProvider);
    std::shared_ptr<InstrumentClassNotifier> classes = container.read(instrumentProvider);

    void clickSegment(int index) {
        // Looked up on each call, because a page that was closed and opened again has a new
        // control.
        ZeltaSegmentedControl *segments = page()->tab()->segments();
        // The thumb's slide runs on real time; the screenshots want it where it ends.
        segments->setAnimationsEnabled(false);
        QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(index).center().toPoint());
        settle();
    }
    // Null while Import track is selected, since the Module tab's widget exists just while that
    // segment is chosen.
    QWidget *moduleTab() const { return page()->findChild<QWidget *>(u"moduleTab"_s); }
};

TEST_F(SettingsPageTest, ShowsNothingAndReturnsAtOnceWhenTheNavigatorWasNeverBuilt) {
    open();
    EXPECT_TRUE(closed());
    EXPECT_EQ(page(), nullptr);
    // One route is the root's own first page, so no page or dialog was pushed there as a
    // substitute.
    EXPECT_EQ(root->depth(), 1);

    // The Export module is current and only the Import navigator exists.
    buildNavigator(context.importNavigatorKey);
    switchModule(container, AppModule::export_);
    open();
    EXPECT_TRUE(closed());
    EXPECT_EQ(page(), nullptr);
}

TEST_F(SettingsPageTest, WithTheExportModuleCurrentTheImportSettingsGoOntoTheExportNavigator) {
    Navigator *import = buildNavigator(context.importNavigatorKey);
    Navigator *exportNavigator = buildNavigator(context.exportNavigatorKey);
    switchModule(container, AppModule::export_);
    open();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(exportNavigator->top().widget, page());
    // Still just its first page: the settings went to the module that is current, although they
    // are the import settings.
    EXPECT_EQ(import->depth(), 1);
    EXPECT_FALSE(closed()) << "the caller waits while the page is open";
}

TEST_F(SettingsPageTest, EveryOpeningStartsOnImportTrackAndWaitsForThePageToClose) {
    buildNavigator(context.importNavigatorKey);
    test::showForInput(window);
    open();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->tab()->selectedIndex(), 0);
    EXPECT_EQ(moduleTab(), nullptr);

    // Leaves the page on the Module tab, so that the second opening below shows whether the
    // selection is carried over.
    clickSegment(1);
    EXPECT_EQ(page()->tab()->selectedIndex(), 1);
    EXPECT_EQ(page()->tab()->segments()->selectedIndex(), 1);
    ASSERT_NE(moduleTab(), nullptr);
    test::saveScreenshot(window, u"settings-module-tab.png"_s);

    QTest::mouseClick(page()->tab()->backButton(), Qt::LeftButton);
    // The page closes over several turns of the event loop, so the wait goes on until the call
    // that opened it has completed.
    EXPECT_TRUE(test::spinUntil([&] { return closed(); }));
    settle();
    EXPECT_EQ(page(), nullptr);

    open();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->tab()->selectedIndex(), 0);
    EXPECT_EQ(page()->tab()->segments()->selectedIndex(), 0);
    EXPECT_EQ(moduleTab(), nullptr);
}

TEST_F(SettingsPageTest, TheNamingStyleTakesEffectAtOnceAndTheChevronStoresNothing) {
    // Stored beforehand with a value other than the one chosen later, so a write made by the tab
    // or by the chevron would be visible at the end.
    preferences->setValue(u"renamingStyle"_s, u"3"_s);
    auto track = Instrument::create({.name = u"Kick in"_s, .type = u"Kick"_s});
    // Differs from the track's name in its first letter, so that a name field changed together
    // with the name would be noticed.
    track->nameText = u"kick in"_s;
    settings->setInstruments({track});
    buildNavigator(context.importNavigatorKey);
    test::showForInput(window);
    open();
    clickSegment(1);

    choose(picker(u"Naming style"_s), u"UPPERCASE"_s);
    // Naming styles are stored as text that counts from 1, and UPPERCASE is the second entry.
    EXPECT_EQ(settings->renamingStyle, u"2"_s);
    EXPECT_EQ(track->name, u"KICK IN"_s) << "the list's names follow at once";
    EXPECT_EQ(track->nameText, u"kick in"_s) << "the Module tab leaves the name fields as they are";
    EXPECT_EQ(picker(u"Naming style"_s)->currentText(), u"UPPERCASE"_s) << "the rebuilt tab shows it";
    EXPECT_EQ(page()->tab()->selectedIndex(), 1) << "the tab survives the rebuild";

    QTest::mouseClick(page()->tab()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(test::spinUntil([&] { return closed(); }));
    EXPECT_EQ(settings->renamingStyle, u"2"_s);
    EXPECT_EQ(preferences->getString(u"renamingStyle"_s), u"3"_s) << "only Confirm writes the preferences";
}

// Confirm on the Module tab: a write the store refuses stops the sequence there, shows the
// failure and leaves the page open; once the store keeps it, Confirm stores everything and closes.
TEST_F(SettingsPageTest, ConfirmStoresTheSettingsAndClosesThePageUnlessAWriteFails) {
    // This key lies in the middle of the write sequence, after isStereoMonoActive and before
    // trackHeight, so the checks can tell a stop at the failure from a skipped key.
    preferences->refused = u"renamingStyle"_s;
    buildNavigator(context.importNavigatorKey);
    test::showForInput(window);
    open();
    clickSegment(1);
    // Jumbo is the sixth entry of the list, and heights count from 0, so the value expected after
    // the successful Confirm is 5.
    choose(picker(u"Track height"_s), u"Jumbo"_s);
    // A guarded pointer, because a successful Confirm closes the page; the check after the first
    // press relies on it turning null if the page was deleted.
    const QPointer<SettingsRoutePage> shownPage = page();
    const auto pressConfirm = [&] {
        QTest::mouseClick(shownPage->findChild<QWidget *>(u"settingsConfirm"_s), Qt::LeftButton);
        settle();
    };

    pressConfirm();
    EXPECT_FALSE(closed());
    ASSERT_FALSE(shownPage.isNull());
    EXPECT_EQ(context.importNavigatorKey.currentState()->top().widget, shownPage.data());
    EXPECT_EQ(shown->shown, QStringList{u"The preferences could not keep renamingStyle"_s});
    EXPECT_EQ(preferences->getBool(u"isStereoMonoActive"_s), true) << "the keys before it are stored";
    EXPECT_FALSE(preferences->contains(u"trackHeight"_s)) << "the keys after it are not";

    // With nothing refused, the second press runs the whole sequence from the start and gets past
    // the key that stopped it.
    preferences->refused.clear();
    pressConfirm();
    EXPECT_TRUE(test::spinUntil([&] { return closed(); }));
    EXPECT_EQ(preferences->getInt(u"trackHeight"_s), 5);
    EXPECT_EQ(preferences->getBool(u"isPreferencesSetTest"_s), true);
    // The list of messages is not cleared in between, so a size of 1 means the second Confirm
    // reported no failure.
    EXPECT_EQ(shown->shown.size(), 1);
}

// Each picker of the Module tab: its entries in order, and what choosing one stores.
struct ModulePickerCase {
    // Needed beside the caption, because "Import audio" and "Clip renaming" appear on both the Pro
    // Tools and the Logic Pro card.
    const char *card;
    const char *caption;
    QStringList entries;
    const char *choice;
    // Reads the one setting this picker controls, wrapped in a QVariant so that text and number
    // settings fit the same table.
    std::function<QVariant(const InstrumentNotifier &)> setting;
    QVariant stored;
};

// The fixture already derives from ::testing::Test, so the parameter is added through the
// interface class; TestWithParam would bring in a second Test base.
struct ModuleTabPickers : SettingsPageTest, ::testing::WithParamInterface<ModulePickerCase> {};

TEST_P(ModuleTabPickers, OfferTheirEntriesAndStoreTheChoice) {
    const ModulePickerCase &c = GetParam();
    // Start from values no picker offers, so every choice is a change.
    settings->setTrackRenameSettings(u"9"_s);
    settings->setRenamingStyle(u"9"_s);
    settings->setImportSettings(u"9"_s);
    settings->setClipRenameSettings(u"9"_s);
    // Heights run from 0 to 7, so 9 matches no entry.
    settings->setTrackHeight(9);
    settings->setImportSettingsLogic(u"9"_s);
    settings->setClipRenameSettingsLogic(u"9"_s);
    // The settings are changed before the page opens, so the tab is built from the unknown values
    // and its boxes start empty.
    buildNavigator(context.importNavigatorKey);
    test::showForInput(window);
    open();
    clickSegment(1);

    SettingsPickerWidget *shown = picker(QString::fromUtf8(c.caption), QString::fromUtf8(c.card));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width(), 200);
    EXPECT_EQ(shown->itemLabels(), c.entries);
    EXPECT_EQ(shown->currentText(), u""_s) << "a value outside the list shows an empty box";

    choose(shown, QString::fromUtf8(c.choice));
    EXPECT_EQ(c.setting(*settings), c.stored);
    // The picker is looked up again because a choice rebuilds the tab, and the pointer from before
    // may no longer be valid.
    EXPECT_EQ(picker(QString::fromUtf8(c.caption), QString::fromUtf8(c.card))->currentText(),
              QString::fromUtf8(c.choice));
}

// Stored as text counting from 1, so "lowercase", the fourth entry, is kept as "4".
const QStringList namingStyles{u"Title Casing"_s, u"UPPERCASE"_s, u"Capitalize"_s, u"lowercase"_s};
// Stored as a number counting from 0, unlike the text settings: Micro is 0 and Fit to window is 7.
// The order of the entries therefore decides the stored value.
const QStringList trackHeights{u"Micro"_s, u"Mini"_s,    u"Small"_s,   u"Medium"_s,
                               u"Large"_s, u"Jumbo"_s,   u"Extreme"_s, u"Fit to window"_s};

// Track height appears twice to cover both ends of its range; choosing Micro also shows that 0 is
// stored like any other value and not taken for an unset one.
INSTANTIATE_TEST_SUITE_P(
    SettingsPage, ModuleTabPickers,
    ::testing::Values(
        ModulePickerCase{"General", "Rename", {u"Auto rename"_s, u"Keep filename"_s}, "Keep filename",
                         [](const auto &s) { return QVariant(s.trackRenameSettings); }, u"2"_s},
        ModulePickerCase{"General", "Naming style", namingStyles, "lowercase",
                         [](const auto &s) { return QVariant(s.renamingStyle); }, u"4"_s},
        ModulePickerCase{"Pro Tools Integration", "Import audio", {u"Copy & Convert"_s, u"Copy"_s, u"Add"_s}, "Add",
                         [](const auto &s) { return QVariant(s.importSettings); }, u"3"_s},
        ModulePickerCase{"Pro Tools Integration", "Clip renaming",
                         {u"None"_s, u"Rename clip"_s, u"Rename clip and file"_s}, "Rename clip and file",
                         [](const auto &s) { return QVariant(s.clipRenameSettings); }, u"3"_s},
        ModulePickerCase{"Pro Tools Integration", "Track height", trackHeights, "Fit to window",
                         [](const auto &s) { return QVariant(s.trackHeight); }, 7},
        ModulePickerCase{"Pro Tools Integration", "Track height", trackHeights, "Micro",
                         [](const auto &s) { return QVariant(s.trackHeight); }, 0},
        ModulePickerCase{"Logic Pro Integration", "Import audio", {u"Convert"_s, u"Change project"_s}, "Change project",
                         [](const auto &s) { return QVariant(s.importSettingsLogic); }, u"2"_s},
        ModulePickerCase{"Logic Pro Integration", "Clip renaming", {u"None"_s, u"Rename clip"_s}, "Rename clip",
                         [](const auto &s) { return QVariant(s.clipRenameSettingsLogic); }, u"2"_s}),
    [](const auto &info) {
        // The choice is part of the name because the two Track height cases share their card and
        // caption, and test names must be unique.
        QString name = QString::fromUtf8(info.param.card) + QString::fromUtf8(info.param.caption) +
                       QString::fromUtf8(info.param.choice);
        // GoogleTest does not accept spaces or punctuation in a test name, so "General", "Rename"
        // and "Keep filename" become GeneralRenameKeepfilename.
        name.remove(QRegularExpression(u"[^A-Za-z]"_s));
        return name.toStdString();
    });

// Every setting the Restore touches and those it must leave, with a non-default value to start
// from and the value after Restore.
struct RestoreField {
    const char *name;
    // Moves the setting away from its default before the Restore, through the notifier's own
    // setter.
    std::function<void(InstrumentNotifier &)> change;
    std::function<QVariant(const InstrumentNotifier &)> read;
    // For a setting the Restore must leave alone, this equals what change() has set.
    QVariant restored;
};

const std::vector<RestoreField> &restoreTable() {
    using N = InstrumentNotifier;
    // Built once on the first call, so the loop that changes the settings and the loop that checks
    // them walk the same rows. In the first group the two values differ: trackHeight is set to 7
    // and must come back as 3. In the group left as it is they agree: importSettingsLogic is set
    // to "2" and must still be "2". The tracks row reads 0 unless exactly one track remains, so a
    // lost or added track fails as well.
    static const std::vector<RestoreField> table{
        {"renamingStyle", [](N &s) { s.setRenamingStyle(u"1"_s); }, [](const N &s) { return QVariant(s.renamingStyle); }, u"3"_s},
        {"importSettings", [](N &s) { s.setImportSettings(u"3"_s); }, [](const N &s) { return QVariant(s.importSettings); }, u"1"_s},
        {"clipRenameSettings", [](N &s) { s.setClipRenameSettings(u"2"_s); }, [](const N &s) { return QVariant(s.clipRenameSettings); }, u"1"_s},
        {"trackRenameSettings", [](N &s) { s.setTrackRenameSettings(u"2"_s); }, [](const N &s) { return QVariant(s.trackRenameSettings); }, u"1"_s},
        {"isStripSilenceActive", [](N &s) { s.setStripSilenceActive(false); }, [](const N &s) { return QVariant(s.isStripSilenceActive); }, true},
        {"stripTreshold", [](N &s) { s.setStripTreshold(-40); }, [](const N &s) { return QVariant(s.stripTreshold); }, -96.0},
        {"stripDuration", [](N &s) { s.setStripDuration(10); }, [](const N &s) { return QVariant(s.stripDuration); }, 4000.0},
        {"clipStart", [](N &s) { s.setClipStart(1); }, [](const N &s) { return QVariant(s.clipStart); }, 336.0},
        {"clipEnd", [](N &s) { s.setClipEnd(2); }, [](const N &s) { return QVariant(s.clipEnd); }, 336.0},
        {"stripTresholdLogic", [](N &s) { s.setStripTresholdLogic(-20); }, [](const N &s) { return QVariant(s.stripTresholdLogic); }, -80.0},
        {"minimunTime", [](N &s) { s.setMinimunTime(9); }, [](const N &s) { return QVariant(s.minimunTime); }, 1.5},
        {"preAttack", [](N &s) { s.setPreAttack(2); }, [](const N &s) { return QVariant(s.preAttack); }, 0.25},
        {"postRelease", [](N &s) { s.setPostRelease(3); }, [](const N &s) { return QVariant(s.postRelease); }, 0.5},
        {"trackHeight", [](N &s) { s.setTrackHeight(7); }, [](const N &s) { return QVariant(s.trackHeight); }, 3},
        {"isStereoMonoActive", [](N &s) { s.setStereoMonoActive(false); }, [](const N &s) { return QVariant(s.isStereoMonoActive); }, true},
        {"presetName", [](N &s) { s.setPresetName(u"Drums"_s); }, [](const N &s) { return QVariant(s.presetName.value_or(u"<none>"_s)); }, u"Default"_s},
        {"colorCodeSettings", [](N &s) { s.setColorCodeSetting(u"None"_s); }, [](const N &s) { return QVariant(s.colorCodeSettings); }, u"Color palette"_s},
        {"colorCodeSettingsLogic", [](N &s) { s.setColorCodeSettingLogic(u"Auto (96)"_s); }, [](const N &s) { return QVariant(s.colorCodeSettingsLogic); }, u"Color palette"_s},
        // Left as they are.
        {"importSettingsLogic", [](N &s) { s.setImportSettingsLogic(u"2"_s); }, [](const N &s) { return QVariant(s.importSettingsLogic); }, u"2"_s},
        {"clipRenameSettingsLogic", [](N &s) { s.setClipRenameSettingsLogic(u"2"_s); }, [](const N &s) { return QVariant(s.clipRenameSettingsLogic); }, u"2"_s},
        {"stereoMono", [](N &s) { Json list = s.stereoMono; list[0]["value"] = "2"; s.setStereoMono(list); },
         [](const N &s) { return QVariant(QString::fromStdString(s.stereoMono[0]["value"].get<std::string>())); }, u"2"_s},
        {"tracks", [](N &s) { s.setInstruments({Instrument::create({.color = 0xFF123456, .name = u"Bass"_s, .type = u"Bass"_s})}); },
         [](const N &s) { return QVariant(s.tracks.size() == 1 ? s.tracks.front()->color : 0U); }, 0xFF123456U},
    };
    return table;
}

// Turns a list into one text, so that two lists are compared in order and over everything toJson()
// writes, and a mismatch is printed in full.
QString classesJson(const std::vector<InstrumentClass> &list) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json all = Json::array();
    for (const InstrumentClass &entry : list) {
        all.push_back(entry.toJson());
    }
    return QString::fromStdString(all.dump());
}

// Opens the page on the Module tab before each test, because the restore button is there. Settings
// a test changes in its body are therefore changed under a tab that is already built.
struct RestoreTest : SettingsPageTest {
    void SetUp() override {
        buildNavigator(context.importNavigatorKey);
        test::showForInput(window);
        open();
        clickSegment(1);
    }
    // The cast gives null while the top route is something other than the dialog, which makes this
    // usable as a condition to wait on.
    ConfirmationDialog *dialog() const { return qobject_cast<ConfirmationDialog *>(root->top().widget); }
    // Clicks "Restore to default" and waits for the dialog.
    ConfirmationDialog *askToRestore() {
        auto *button = page()->findChild<ZeltaTextButton *>(u"restoreToDefault"_s);
        // ASSERT_NE returns without a value and cannot be used in a function that returns a
        // pointer, so callers check the result themselves.
        EXPECT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
        return dialog();
    }
    void answer(const QString &buttonName) {
        // A guarded pointer, so the wait below can tell when the dialog has been deleted after the
        // answer.
        QPointer<ConfirmationDialog> shown = askToRestore();
        // An ASSERT here leaves just this helper; the calling test goes on with its own checks.
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(shown->findChild<ZeltaTextButton *>(buttonName), Qt::LeftButton);
        EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));
        // The dialog being gone does not mean the page has acted on the answer, so the remaining
        // events are run before anything is checked.
        settle();
    }
};

TEST_F(RestoreTest, RestoresTheTableAndLeavesTheRestAndThePreferences) {
    for (const RestoreField &field : restoreTable()) {
        field.change(*settings);
    }
    // Emptied so that the classes found after the Restore must have been put there by it.
    classes->setInstrumentClasses({});

    answer(u"confirm"_s);
    for (const RestoreField &field : restoreTable()) {
        EXPECT_EQ(field.read(*settings), field.restored) << field.name;
    }
    EXPECT_EQ(classesJson(classes->instruments), classesJson(classes->templateInstruments));
    // Two empty lists would also compare equal above; the count rules that out.
    EXPECT_EQ(classes->instruments.size(), 15U);
    // Restore changes the live settings alone, so neither the settings nor the classes have been
    // written to the preferences.
    EXPECT_FALSE(preferences->contains(u"renamingStyle"_s));
    EXPECT_FALSE(preferences->contains(u"classesConfigTest1"_s));
    EXPECT_EQ(picker(u"Track height"_s)->currentText(), u"Medium"_s) << "the tab shows the restored values";
    EXPECT_FALSE(closed()) << "the page stays open";
}

TEST_F(RestoreTest, ASecondRestoreAfterAnEditPutsBackThePristineTemplates) {
    answer(u"confirm"_s);
    const QString pristine = classesJson(classes->instruments);
    // A copy, so the edit reaches the list through updateInstrument() and not by writing into it.
    // The changed name, colour and types must not find their way into the templates, or the second
    // Restore would bring the edit back.
    InstrumentClass edited = classes->instruments.front();
    edited.name = u"Edited"_s;
    edited.color = 0xFF00FF00;
    edited.types.clear();
    classes->updateInstrument(edited);
    // Makes sure the edit took effect; without a difference here the last comparison would prove
    // nothing.
    ASSERT_NE(classesJson(classes->instruments), pristine);

    answer(u"confirm"_s);
    EXPECT_EQ(classesJson(classes->instruments), pristine);
}

// The restore is the page's work: a page gone under its dialog restores nothing when the dialog
// is confirmed, and rebuilds no tab that is gone.
TEST_F(RestoreTest, APageGoneUnderTheDialogRestoresNothing) {
    // The Restore would set this to "3", so finding "1" at the end shows that it did not run.
    settings->setRenamingStyle(u"1"_s);
    QPointer<ConfirmationDialog> shown = askToRestore();
    ASSERT_NE(shown, nullptr);
    // The dialog belongs to the root navigator and not to the page, so it outlives the page and
    // can still be confirmed.
    delete page();
    settle();
    ASSERT_FALSE(shown.isNull());
    QTest::mouseClick(shown->findChild<ZeltaTextButton *>(u"confirm"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(settings->renamingStyle, u"1"_s);
    // The classes start out empty in this setup, and a Restore would have filled them from the
    // templates.
    EXPECT_TRUE(classes->instruments.empty());
}

TEST_F(RestoreTest, TheDialogAsksInItsOwnWordsAndCancelChangesNothing) {
    QPointer<ConfirmationDialog> shown = askToRestore();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->findChild<QLabel *>(u"title"_s)->text(), u"Restore Settings"_s);
    EXPECT_EQ(shown->findChild<QLabel *>(u"title"_s)->font().pixelSize(), 22);
    EXPECT_EQ(shown->findChild<QLabel *>(u"message"_s)->text(),
              u"Restore settings to default? Unsaved changes will be lost."_s);
    EXPECT_EQ(shown->findChild<ZeltaTextButton *>(u"cancel"_s)->label(), u"Cancel"_s);
    EXPECT_EQ(shown->findChild<ZeltaTextButton *>(u"confirm"_s)->label(), u"Restore"_s);
    QPixmap shot = window.grab();
    // The window and the dialog are grabbed separately and laid over each other from the same
    // corner. The painter is a temporary that ends with this statement, so the pixmap is free
    // again before it is saved.
    QPainter(&shot).drawPixmap(0, 0, shown->grab());
    test::saveScreenshot(shot, u"settings-restore-dialog.png"_s);
    // Escape has to close the dialog as Cancel does. The check for empty classes at the end covers
    // both ways out, since a Restore from either would have filled the list.
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));

    // Set after the first dialog has closed, so this value tests the Cancel button alone.
    settings->setRenamingStyle(u"1"_s);
    answer(u"cancel"_s);
    EXPECT_EQ(settings->renamingStyle, u"1"_s);
    EXPECT_TRUE(classes->instruments.empty());
}

} // namespace
} // namespace kavrin
