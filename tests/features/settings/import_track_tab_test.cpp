/*
 * Works the import track tab with clicks, drags and keystrokes, then reads the class store, the
 * track store, the preferences and the navigators to see what arrived there. Each test builds its
 * own TabRig, which fills the stores before it makes the tab, so the rows can be used straight
 * away. After a store change the tests call settle() before they read a widget that the rebuild
 * updates. Saving and confirming run as tasks, so their results are awaited with spinUntil. Tests
 * that look at an animation part-way ask for the manual clock and advance it themselves.
 */
#include "features/settings/internal/view/controls/import_track_tab.h"

#include "base/async/errors.h"
#include "fake_clock.h"
#include "fake_file_dialogs.h"
#include "features/kit/settings_picker.h"
#include "features/kit/settings_toggle.h"
#include "features/settings/internal/import/instrument_category_row.h"
#include "features/settings/internal/view/controls/cancel_save.h"
#include "features/settings/internal/view/controls/category_list.h"
#include "features/settings/internal/view/controls/import_track_view.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "screenshot.h"
#include "settings_needs_rig.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "ui/controls/row_lift.h"
#include "ui/controls/zelta_switch.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Preferences that refuse one key, as a full disk or a locked store would.
class RefusingPreferences : public MemoryPreferences {
public:
    // Left unset, it matches no named key, so writes go through to the in-memory store and TabRig
    // can use this class for the tests that expect no failure too.
    QString refuse;
    void setValue(const QString &key, const QVariant &value) override {
        if (key == refuse) {
            // Throws before the base class is called, so a refused key leaves no value behind and
            // contains() stays truthful. The message is the text the error presenter is later
            // expected to show.
            throw Failure(u"The store is read-only"_s);
        }
        MemoryPreferences::setValue(key, value);
    }
};

// The type's id fills both of its strings, so a track whose instrumentType is "kick" belongs to
// the class made with {"kick"}. The colour is ARGB with the alpha byte first, hence the leading
// 0xFF.
InstrumentClass makeClass(const QString &id, quint32 color, const QStringList &typeIds) {
    std::vector<InstrumentType> types;
    for (const QString &typeId : typeIds) {
        types.push_back({typeId, typeId, false});
    }
    return InstrumentClass(InstrumentClass::Args{.color = color, .id = id, .types = std::move(types)});
}

// An empty instrumentType gives a track of no class, as "Loop" is. The grey 0xFF333333 is none of
// the class colours and not the black that confirming with "None" gives, so a test can tell
// whether a track was recoloured.
std::shared_ptr<Instrument> makeTrack(const QString &name, const QString &type, std::optional<QString> instrumentType) {
    auto track = Instrument::create({.color = 0xFF333333, .name = name, .type = type});
    track->nameText = name;
    track->instrumentType = std::move(instrumentType);
    return track;
}

// The tab on a page of the import navigator, a root navigator for its pop-ups, and stores with
// the classes A, B and C.
struct TabRig {
    // The order of these members matters: they are built from top to bottom, and later ones use
    // earlier ones. The container needs the preferences, the context needs the container, and both
    // navigators take a key that lives in the context. On the way out the root navigator goes
    // before the context and the stores.
    test::InstalledTheme theme;
    std::shared_ptr<RefusingPreferences> preferences = std::make_shared<RefusingPreferences>();
    ProviderContainer providers{preferences};
    AppContext context{providers};
    test::SettingsNeedsRig needsOf;
    test::FakeFileDialogs dialogs;
    std::shared_ptr<test::RecordingErrorPresenter> shown = std::make_shared<test::RecordingErrorPresenter>();
    std::shared_ptr<InstrumentNotifier> settings = providers.read(instrumentNotifierProvider);
    std::shared_ptr<InstrumentClassNotifier> classes = providers.read(instrumentProvider);
    std::shared_ptr<UtilityStates> utility = providers.read(utilityStatesProvider);
    Navigator root{&context.navigatorKey};
    Navigator *navigator = new Navigator(&context.importNavigatorKey);
    // A QPointer, because closing the tab may delete the page. It then reads as null, and a test
    // can still ask about it without touching freed memory.
    QPointer<QWidget> page;
    // Counts calls of the callback given to importContainer, so a test can prove that the tab
    // updated its rows without asking for a rebuild from outside.
    int rebuilds = 0;
    // Animations stand still until a test moves it.
    test::FakeClock clock{test::FakeClock::Mode::manual};

    // With onClock false the context keeps its own clock. Tests that check a height or a lift
    // between two states must pass true, or the moment they look at is not theirs to choose.
    explicit TabRig(bool onClock = false) {
        if (onClock) {
            context.clock = &clock;
        }
        context.fileDialogs = &dialogs;
        context.errorPresenter = shown;
        // The stores are filled before importContainer runs below, so the tab's first build
        // already has three rows and no settle() is needed before the first drag.
        classes->setInstrumentClasses({makeClass(u"A"_s, 0xFFBC1516, {u"kick"_s}),
                                       makeClass(u"B"_s, 0xFF00BE2D, {u"bass"_s}),
                                       makeClass(u"C"_s, 0xFF1F43F4, {u"vox"_s})});
        // The order Vox, Loop, Kick, Bass differs on purpose from the class order A, B, C. Sorting
        // by class gives Kick, Bass, Vox, Loop, so a sort that ran and one that did not give
        // different lists.
        settings->setInstruments({makeTrack(u"Vox"_s, u"c"_s, u"vox"_s), makeTrack(u"Loop"_s, u"others"_s, {}),
                                  makeTrack(u"Kick"_s, u"a"_s, u"kick"_s), makeTrack(u"Bass"_s, u"b"_s, u"bass"_s)});
        // Both navigators get an empty page at the bottom. The tab's page is the second on the
        // inner one, so closing it leaves depth 1, which is what the confirm test waits for.
        root.push(new QWidget);
        root.push(navigator);
        navigator->push(new QWidget);
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addWidget(importContainer([this] { ++rebuilds; }, page, needsOf(context)));
        navigator->push(page);
        root.resize(900, 760);
        test::showForInput(root);
    }
    // Searches on each call, so it finds the present tab even after a rebuild. It needs a living
    // page: once a test has closed the tab, it may read the stores but must not come back here.
    ImportTrackTab *tab() const { return page->findChild<ImportTrackTab *>(); }
    // The tab rebuilds on the turn after a store notified.
    void settle() const {
        // Several turns, since handling one event can post another. The deferred deletes are then
        // sent by hand, because processEvents() does not deliver them when no event loop is
        // running, and dropped widgets would still turn up in searches.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T>
    T *find(const QString &name) const {
        // Gives null when no child has both this object name and this type.
        return tab()->findChild<T *>(name);
    }
    // Read from the store and not from the rows, so a match proves that a drag reached the data
    // and not merely the picture.
    QStringList classIds() const {
        QStringList ids;
        for (const InstrumentClass &instrumentClass : classes->instruments) {
            ids << instrumentClass.id;
        }
        return ids;
    }
    QStringList trackNames() const {
        QStringList names;
        for (const auto &track : settings->tracks) {
            names << track->name;
        }
        return names;
    }
};

// Presses a row's handle and lets go at `y` in the list, as a user drags it.
void dragRow(CategoryList *list, int from, int y) {
    // The assertion leaves this helper, not the calling test, which goes on to its own checks
    // after reporting the failure.
    QWidget *handle = list->handleAt(from);
    ASSERT_NE(handle, nullptr);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // `y` is in the list's coordinates while QTest wants the handle's, so the point is mapped
    // there and back. The x is the handle's own, which keeps the drag vertical. It is worked out
    // before the first move, while the row still lies in its place.
    const QPoint target = handle->mapFrom(list, QPoint(handle->mapTo(list, start).x(), y));
    // Stops halfway first, so the list sees the pointer travel before it arrives at the place to
    // drop.
    QTest::mouseMove(handle, (start + target) / 2);
    QTest::mouseMove(handle, target);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
}

// The row's place in the list: the handle's ancestor that the list holds.
QWidget *slotOf(CategoryList *list, int index) {
    // The index must be that of an existing row: a null handle, or one outside this list, would
    // send the loop past the last parent.
    QWidget *widget = list->handleAt(index);
    while (widget->parentWidget() != list) {
        widget = widget->parentWidget();
    }
    return widget;
}
int rowTop(CategoryList *list, int index) {
    return slotOf(list, index)->geometry().top();
}
// QRect::bottom() is the last pixel inside the row, so a 53 px row at y 0 gives 52. Adding a few
// pixels to it lands below the row.
int rowBottom(CategoryList *list, int index) {
    return slotOf(list, index)->geometry().bottom();
}

TEST(ImportTrackTab, DraggingARowMovesItsClassAndReordersTheImportList) {
    // dropAt is a function because the rig is built inside the loop, and the row geometry does not
    // exist before that.
    struct Case {
        const char *what;
        int from;
        // The y to drop at, from the list's row geometry.
        std::function<int(CategoryList *)> dropAt;
        QStringList classes;
        QStringList tracks;
    };
    // The tracks follow their classes: with B, C, A the list is Bass, Vox, Kick, and Loop, which
    // has no class, comes last. When B lands on its own place the tracks keep their first order
    // with Loop second, so a drop that moves no class must not sort either.
    const std::vector<Case> cases = {
        {"A below C", 0, [](CategoryList *l) { return rowBottom(l, 2) + 4; }, {u"B"_s, u"C"_s, u"A"_s},
         {u"Bass"_s, u"Vox"_s, u"Kick"_s, u"Loop"_s}},
        {"C above A", 2, [](CategoryList *l) { return rowTop(l, 0) + 2; }, {u"C"_s, u"A"_s, u"B"_s},
         {u"Vox"_s, u"Kick"_s, u"Bass"_s, u"Loop"_s}},
        {"B onto its own place", 1, [](CategoryList *l) { return rowTop(l, 1) + 3; }, {u"A"_s, u"B"_s, u"C"_s},
         {u"Vox"_s, u"Loop"_s, u"Kick"_s, u"Bass"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TabRig rig;
        CategoryList *list = rig.tab()->categoryList();
        ASSERT_EQ(list->rowCount(), 3);
        dragRow(list, c.from, c.dropAt(list));
        // Both stores are read before the event loop turns, so the release itself must have moved
        // the class and sorted the tracks. The rebuild that follows must still show three rows.
        EXPECT_EQ(rig.classIds(), c.classes);
        // The track of no class stays in the list.
        EXPECT_EQ(rig.trackNames(), c.tracks);
        rig.settle();
        EXPECT_EQ(rig.tab()->categoryList()->rowCount(), 3);
    }
}

// A click on a row's handle lifts nothing and moves nothing.
TEST(ImportTrackTab, AClickOnAHandleIsNoDrag) {
    TabRig rig(true);
    CategoryList *list = rig.tab()->categoryList();
    QWidget *handle = list->handleAt(1);
    ASSERT_NE(handle, nullptr);
    QTest::mouseClick(handle, Qt::LeftButton, {}, handle->rect().center());
    EXPECT_EQ(list->draggedRow(), std::nullopt);
    // Runs the clock for a whole lift. On a clock that stands still the lift would read 0.0 even
    // if the click had wrongly started one.
    rig.clock.advance(RowLift::kDuration);
    EXPECT_EQ(list->liftOf(1), 0.0);
    EXPECT_EQ(rig.classIds(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(rig.trackNames(), (QStringList{u"Vox"_s, u"Loop"_s, u"Kick"_s, u"Bass"_s}));
}

TEST(ImportTrackTab, ThreeAddsGiveNumberedCustomClassesInTheNewCategoryColour) {
    TabRig rig;
    for (int i = 0; i < 3; ++i) {
        // Looked up again on each pass, since the rebuild after the last click may have replaced
        // the button.
        auto *add = rig.find<ZeltaTextButton>(u"addCategory"_s);
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        rig.settle();
    }
    ASSERT_EQ(rig.classes->instruments.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        const InstrumentClass &added = rig.classes->instruments[std::size_t(3 + i)];
        // The first has no number and counting starts at the second: "Custom", "Custom-1",
        // "Custom-2". New classes go to the end, so they are at indices 3 to 5 after A, B and C.
        const QString id = i == 0 ? u"Custom"_s : u"Custom-%1"_s.arg(i);
        EXPECT_EQ(added.id, id);
        EXPECT_EQ(added.name, id);
        EXPECT_EQ(added.color, 0xFF122052u);
        EXPECT_TRUE(added.types.empty());
    }
    EXPECT_EQ(rig.tab()->categoryList()->rowCount(), 6);
    EXPECT_EQ(rig.rebuilds, 0) << "the tab takes the classes in place";
}

TEST(ImportTrackTab, PresetPickerShowsTheNameOrADimDefaultAndProposesIt) {
    struct Case {
        std::optional<QString> name;
        QString shown;
        bool dim;
    };
    // A missing name and an empty one must look the same: "Default", shown dim.
    for (const Case &c : std::vector<Case>{{std::nullopt, u"Default"_s, true},
                                           {u""_s, u"Default"_s, true},
                                           {u"Drums"_s, u"Drums"_s, false}}) {
        SCOPED_TRACE(c.shown.toStdString());
        TabRig rig;
        rig.settings->setPresetName(c.name);
        rig.settle();
        auto *picker = rig.find<PresetPicker>(u"presetPicker"_s);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->shownName(), c.shown);
        EXPECT_EQ(picker->isDim(), c.dim);

        // The answer is queued before the click, so it is there when the dialog asks. It holds no
        // file, as the test is over once the name has been proposed.
        rig.dialogs.saveAnswers.push_back(std::nullopt);
        QTest::mouseClick(rig.find<ZeltaTextButton>(u"savePreset"_s), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return rig.dialogs.proposedNames.size() == 1; }));
        // The word "Default" is only for show. With no preset name the dialog is offered an empty
        // one, while "Drums" is offered as it is.
        EXPECT_EQ(rig.dialogs.proposedNames.front(), c.name.value_or(QString()));
    }
}

TEST(ImportTrackTab, PresetMenuOpensAndSavesAsWithoutAName) {
    TabRig rig;
    rig.settings->setPresetName(u"Drums"_s);
    rig.settle();
    auto *picker = rig.find<PresetPicker>(u"presetPicker"_s);
    QTest::mouseClick(picker->box(), Qt::LeftButton);
    QMenu *menu = picker->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction *action : menu->actions()) {
        entries << action->text();
    }
    EXPECT_EQ(entries, (QStringList{u"Setting presets"_s, u"Open file"_s, u"Save preset as"_s}));
    // The first entry is a title and cannot be chosen, which is why the two commands are at
    // indices 1 and 2.
    EXPECT_FALSE(menu->actions().front()->isEnabled());

    rig.dialogs.saveAnswers.push_back(std::nullopt);
    menu->actions()[2]->trigger();
    ASSERT_TRUE(test::spinUntil([&] { return rig.dialogs.proposedNames.size() == 1; }));
    // Unlike the save button, this entry proposes an empty name even though "Drums" is the current
    // preset.
    EXPECT_EQ(rig.dialogs.proposedNames.front(), QString());

    rig.dialogs.answers.push_back(std::nullopt);
    QTest::mouseClick(picker->box(), Qt::LeftButton);
    picker->openMenu()->actions()[1]->trigger();
    // The save dialog has already left its extensions as the first entry, so the open dialog's are
    // the second, and back() reads those.
    ASSERT_TRUE(test::spinUntil([&] { return rig.dialogs.askedExtensions.size() == 2; }));
    EXPECT_EQ(rig.dialogs.askedExtensions.back(), QStringList{u"zelta"_s});
}

TEST(ImportTrackTab, NamingStyleRenamesTheTracksAndWritesTheNameFields) {
    TabRig rig;
    auto *naming = rig.find<SettingsPickerWidget>(u"namingStylePicker"_s);
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->currentText(), u"Capitalize"_s);
    naming->choose(1);
    // The picker counts from 0 and the setting from 1, so choosing index 1 gives "2".
    EXPECT_EQ(rig.settings->renamingStyle, u"2"_s);
    EXPECT_EQ(rig.trackNames(), (QStringList{u"VOX"_s, u"LOOP"_s, u"KICK"_s, u"BASS"_s}));
    EXPECT_EQ(rig.settings->tracks.front()->nameText, u"VOX"_s);
    // The choice renames the tracks in memory at once, both `name` and `nameText`, but writes
    // nothing to the preferences.
    EXPECT_FALSE(rig.preferences->contains(u"renamingStyle"_s));
    rig.settle();
    EXPECT_EQ(rig.find<SettingsPickerWidget>(u"namingStylePicker"_s)->currentText(), u"UPPERCASE"_s);
}

TEST(ImportTrackTab, ToggleOffThenCancelKeepsItOffForTheRunButNotStored) {
    TabRig rig;
    // Written straight to the preferences, so there is a stored true that an unwanted write of the
    // switch would turn to false.
    rig.preferences->setValue(u"isStereoMonoActive"_s, true);
    auto *stereo = rig.find<SettingsToggle>(u"stereoMonoToggle"_s);
    ASSERT_NE(stereo, nullptr);
    QTest::mouseClick(stereo->toggleSwitch(), Qt::LeftButton);
    EXPECT_FALSE(rig.settings->isStereoMonoActive);
    QTest::mouseClick(rig.find<CancelSave>(u"cancelSave"_s)->cancelButton(), Qt::LeftButton);
    // The page may be deleted at once or merely taken off the top, and either counts as closed.
    // The null check comes first so that a deleted page is enough.
    EXPECT_TRUE(rig.page.isNull() || rig.navigator->top().widget != rig.page);
    // Cancel does not undo the switch: the notifier keeps false while the store still holds true.
    EXPECT_FALSE(rig.settings->isStereoMonoActive);
    EXPECT_EQ(rig.preferences->getBool(u"isStereoMonoActive"_s), true);
}

TEST(ImportTrackTab, ConfirmStoresRecoloursAndCloses) {
    TabRig rig;
    rig.settings->setColorCodeSetting(u"None"_s);
    rig.utility->daw = RunningDaw::none;
    rig.settle();
    QTest::mouseClick(rig.find<CancelSave>(u"cancelSave"_s)->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return rig.navigator->depth() == 1; }));
    EXPECT_EQ(rig.preferences->getString(u"colorCodeSettings"_s), u"None"_s);
    // Covers Loop as well: with "None" a track turns black whether or not it belongs to a class.
    for (const auto &track : rig.settings->tracks) {
        EXPECT_EQ(track->color, 0xFF000000u);
    }
    // Sorted by the classes' type order, the track of no type last.
    EXPECT_EQ(rig.trackNames(), (QStringList{u"Kick"_s, u"Bass"_s, u"Vox"_s, u"Loop"_s}));
    EXPECT_TRUE(rig.shown->shown.isEmpty());
}

TEST(ImportTrackTab, AFailingWriteStopsConfirmAndThePageStays) {
    TabRig rig;
    rig.settings->setColorCodeSetting(u"None"_s);
    // Refuses a key from the middle of the sequence that confirm writes, so there is one write
    // before it and one after it to look at.
    rig.preferences->refuse = u"colorCodeSettings"_s;
    QTest::mouseClick(rig.find<CancelSave>(u"cancelSave"_s)->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !rig.shown->shown.isEmpty(); }));
    EXPECT_EQ(rig.shown->shown.front(), u"The store is read-only"_s);
    EXPECT_EQ(rig.navigator->top().widget, rig.page.data());
    // What was written before the failure stays: trackRenameSettings is there, trackHeight never
    // came. The recolouring did not happen either, so the first track is still grey.
    EXPECT_TRUE(rig.preferences->contains(u"trackRenameSettings"_s));
    EXPECT_FALSE(rig.preferences->contains(u"trackHeight"_s));
    EXPECT_EQ(rig.settings->tracks.front()->color, 0xFF333333u);
}

InstrumentCategoryRow *categoryRow(const TabRig &rig, int index) {
    return qobject_cast<InstrumentCategoryRow *>(rig.tab()->categoryList()->rowAt(index));
}

// As on a first run: the user names a class while files classify and the stores keep notifying.
TEST(ImportTrackTab, StoreNotificationsKeepTheNameBeingTypedItsFocusAndTheOpenMenus) {
    TabRig rig;
    // Without an active window no widget has the keyboard focus, and the hasFocus() check further
    // down could not hold.
    rig.page->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.page->window()));
    // Kept across all the notifications below. Comparing it with a fresh lookup later shows that
    // the row was updated and not built anew.
    QLineEdit *name = categoryRow(rig, 1)->nameField();
    QTest::mouseClick(name, Qt::LeftButton);
    name->selectAll();
    QTest::keyClicks(name, u"Low"_s);
    auto *naming = rig.find<SettingsPickerWidget>(u"namingStylePicker"_s);
    naming->showMenu();
    ASSERT_NE(naming->openMenu(), nullptr);

    // Every store the tab listens to, and a class the classification adds.
    rig.settings->setInstruments({makeTrack(u"Vox"_s, u"c"_s, u"vox"_s)});
    // Nothing has changed in this store; the bare notification alone must not disturb the field or
    // the menu.
    rig.utility->notifyListeners();
    rig.classes->addInstrument(makeClass(u"D"_s, 0xFF1F43F4, {u"pad"_s}));
    rig.settings->setPresetName(u"Drums"_s);
    rig.settle();

    EXPECT_EQ(rig.tab()->categoryList()->rowCount(), 4);
    EXPECT_EQ(categoryRow(rig, 1)->nameField(), name) << "the row stays";
    ASSERT_NE(naming->openMenu(), nullptr);
    EXPECT_TRUE(naming->openMenu()->isVisible());
    EXPECT_EQ(rig.find<PresetPicker>(u"presetPicker"_s)->shownName(), u"Drums"_s);
    // The open menu had the keyboard, so closing it must give the focus back to the name field.
    naming->openMenu()->close();
    rig.settle();
    EXPECT_TRUE(name->hasFocus());

    // The next keys are the field's: a space, not a press of whatever took the focus.
    QTest::keyClicks(name, u" End"_s);
    // " End" lands after "Low", so the cursor position survived along with the text.
    EXPECT_EQ(name->text(), u"Low End"_s);
    EXPECT_EQ(rig.classes->instruments[1].getName(), u"Low End"_s);
    EXPECT_EQ(rig.navigator->top().widget, rig.page.data());
}

// 53 px folded, 173 px unfolded, 300 ms between them.
TEST(ImportTrackTab, ACategoryUnfoldsAndFoldsOnTheClock) {
    TabRig rig(true);
    InstrumentCategoryRow *row = categoryRow(rig, 0);
    struct Step {
        const char *what;
        int from;
        int to;
    };
    for (const Step &step : {Step{"unfold", 53, 173}, Step{"fold", 173, 53}}) {
        SCOPED_TRACE(step.what);
        QTest::mouseClick(row->swatchCell(), Qt::LeftButton);
        rig.settle();
        ASSERT_EQ(categoryRow(rig, 0), row) << "the same row, not one built at its final height";
        // The clock has not moved since the click, so the row must still have its old height
        // although the tab has been rebuilt.
        EXPECT_EQ(row->height(), step.from);
        rig.clock.advance(std::chrono::milliseconds(150));
        // At 150 of 300 ms the height must lie strictly between the two ends. No exact value is
        // asked for, so the easing curve is free to change.
        EXPECT_GT(row->height(), std::min(step.from, step.to));
        EXPECT_LT(row->height(), std::max(step.from, step.to));
        rig.clock.advance(std::chrono::milliseconds(150));
        EXPECT_EQ(row->height(), step.to);
    }
}

TEST(ImportTrackTab, ADraggedRowRisesAndSettlesOnTheClock) {
    TabRig rig(true);
    CategoryList *list = rig.tab()->categoryList();
    QWidget *handle = list->handleAt(0);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(0, 12));
    ASSERT_EQ(list->draggedRow(), std::optional<int>(0));
    // The drag has begun but no time has passed, so the row is picked up and not yet raised.
    EXPECT_EQ(list->liftOf(0), 0.0);
    rig.clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(list->liftOf(0), 0.0);
    EXPECT_LT(list->liftOf(0), 1.0);
    // The second 100 ms make 200 in all, which is the full rise. Letting go below takes as long to
    // come down.
    rig.clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(list->liftOf(0), 1.0);
    EXPECT_EQ(list->liftOf(1), 0.0);

    // Let go 12 px from where it was taken, and the lift is still read from row 0, so this drag
    // must not change the order.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, 12));
    rig.clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(list->liftOf(0), 0.0);
    rig.clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(list->liftOf(0), 0.0);
}

TEST(ImportTrackTab, EachColumnTitleStartsWhereItsCellsStart) {
    for (const int width : {760, 900, 1200}) {
        SCOPED_TRACE(width);
        TabRig rig;
        rig.root.resize(width, 760);
        rig.settle();
        QWidget *header = rig.find<QWidget>(u"categoriesHeader"_s);
        ASSERT_NE(header, nullptr);
        // Only direct children, so labels nested deeper in the header do not count. They come in
        // the order they were added, which must match the order of `cells` below.
        QList<QLabel *> titles = header->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(titles.size(), 6);
        InstrumentCategoryRow *row = categoryRow(rig, 0);
        // The first column is measured at the cell around the drag handle and not at the handle
        // itself.
        const QWidget *cells[] = {row->dragHandle()->parentWidget(), row->nameField(), row->swatchCell(),
                                  row->countCell(), row->routePicker(), row->deleteButton()};
        QWidget *card = rig.find<QWidget>(u"categoriesCard"_s);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            // Titles and cells have different parents, so their left edges are compared in the
            // card that holds them both.
            EXPECT_EQ(titles[i]->mapTo(card, QPoint(0, 0)).x(), cells[i]->mapTo(card, QPoint(0, 0)).x());
        }
    }
}

TEST(ImportTrackTab, Screenshot) {
    TabRig rig;
    rig.settings->setPresetName(u"Band rehearsal"_s);
    rig.classes->addTemplateInstruments();
    rig.settle();
    test::saveScreenshot(rig.root, u"kavrin-settings-import-track.png"_s);
    // The templates are added to A, B and C, so the count is taken from the store and not written
    // down here.
    EXPECT_EQ(rig.tab()->categoryList()->rowCount(), int(rig.classes->instruments.size()));
}

} // namespace
} // namespace kavrin
