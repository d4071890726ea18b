/*
 * Drives the imported track list through a real window with mouse, wheel and key events, then
 * checks the store, its log of changes, the row widgets and a simulated backend. A test adds its
 * tracks, opens the list on the fixture's navigator, sends input through the helpers and lets the
 * event loop catch up before it looks. Long presses and the delayed text selection run on a fake
 * clock that moves when a test advances it, while backend answers and row making are polled for. A
 * second fixture holds five hundred tracks, to reach what happens to rows outside the view.
 */
#include "features/batch/batch_rename.h"
#include "features/kit/settings_picker.h"
#include "features/import/internal/processed_track_card.h"
#include "features/import/internal/track_classification.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_forms.h"

#include "base/async/clock.h"
#include "engines/services/supabase_client.h"
#include "fake_clock.h"
#include "fake_player.h"
#include "features/import/internal/imported_track_card.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "ui/platform/hot_keys.h"
#include "run_task.h"
#include "screenshot.h"
#include "services_sim.h"
#include "import_screen_wiring.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/shell/placeholder_page.h"
#include "state/file_notifier.h"
#include "state/instrument_class_notifier.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "widget_harness.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The visible pop-up menu with this object name, or null.
QMenu *shownMenu(const QString &name) {
    // Pop-up menus are windows of their own, so they are looked for among the top-level widgets
    // and not under the list. A closed menu can linger until its deferred delete runs, which is
    // why it must also be visible.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (menu != nullptr && menu->isVisible() && menu->objectName() == name) {
            return menu;
        }
    }
    return nullptr;
}

// The texts come in menu order, and a separator would add an empty one, so comparing with a full
// list also checks order and that nothing extra is there.
QStringList entriesOf(QMenu *menu) {
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

// Matches the whole label, so "Rename" does not find "Batch rename". Null when no entry has that
// text; callers check before they use it.
QAction *entry(QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// The list on the root navigator, over three classes and the tracks a test adds, with the
// in-app hot keys and time on a manual fake clock. No local server: the tracks come with peaks.
class TrackListEdits : public ::testing::Test {
protected:
    // The clock and hot keys go into the context here, before any test builds the list from it.
    // The context holds plain pointers to both, so the fixture keeps ownership.
    TrackListEdits() {
        context.clock = &clock;
        context.hotKeys = &hotKeys;
        test::wireImportNeeds(context, standIns);
        // Opening settings is only counted, and no page is pushed, so the list stays on top and a
        // test can tell from the number whether the shortcut fired.
        context.screens.showSettings = [this](AppContext &) -> QCoro::Task<> {
            ++settingsShown;
            co_return;
        };
        std::vector<InstrumentClass> classes;
        // The class id is the lower-case name, so "Drums" has the id "drums", which is also the
        // default type addTrack gives. That match is how the screenshot test finds a track's
        // class.
        for (const auto &[name, colour] : {std::pair{u"Drums"_s, 0xFFAA3030u}, std::pair{u"Bass"_s, 0xFF30AA30u},
                                          std::pair{u"Keys"_s, 0xFF3030AAu}}) {
            classes.push_back(InstrumentClass(
                {.color = colour, .id = name.toLower(), .types = {{name.toLower() + u"_di"_s, name}}, .name = name}));
        }
        container.read(instrumentProvider)->setInstrumentClasses(classes);
        container.read(importStateFlowProvider)->setConvertingToMono(false);
        root.resize(1000, 640);
    }

    // The list is held by a QPointer, which turns null when a test has already replaced the page,
    // so the wait for naming rows is skipped then. The context's pointer to the backend is cleared
    // before the members are destroyed, as the backend goes in that step.
    ~TrackListEdits() override {
        // The backend goes with the test: every answer it owes comes in first.
        if (list) {
            EXPECT_TRUE(test::spinUntil([&] { return list->namingRowsInFlight() == 0; }));
        }
        context.backend = nullptr;
        // Closed menus and dialogs are deleted later; they go before the navigator they sit on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Adds a track that is already processed and has its peaks. The name is the file name up to
    // the first dot, so "Kick In.wav" becomes "Kick In", while oldName keeps the extension. The
    // same file goes to the file notifier too. Tests call this before open(), and the returned
    // pointer is shared with the store, so changes through it reach the store's track.
    std::shared_ptr<Instrument> addTrack(const QString &file, const QString &type = u"drums"_s) {
        const QString name = file.section(u'.', 0, 0);
        auto track = Instrument::create({.color = 0xFFAA3030,
                                         .file = ExtendedFile::fromPath(u"/stems/"_s + file),
                                         .info = Json{{"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24}},
                                         .name = name,
                                         .oldName = file,
                                         .type = type});
        track->nameText = name;
        track->processed = true;
        track->samples = {0.2, 0.8, 0.4};
        store->addInstrument(track);
        container.read(fileProvider)->addFiles({track->file});
        return track;
    }

    // The window must be active before any key is sent: QApplication::focusWidget() is null
    // without an active window, and cmd() and the focus checks depend on it. Returns void because
    // gtest's ASSERT macros need that.
    void open() {
        list = new WaveForms(context);
        root.push(list);
        test::showForInput(root);
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        settle();
    }

    // Handling one event can post others, such as a relayout after a store change, so three rounds
    // let short chains finish. It waits for no timer or network answer; spinUntil is for those.
    // Deferred deletes are not run by this loop either, hence the separate sendPostedEvents calls
    // in the tests.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // The index counts the rows the list has made, which equals the track index only while the
    // list is short enough to have a row for each track. In a long list, once scrolled, use
    // indexOf() to learn which track a row shows.
    TrackRow *row(int index) { return list->rows().at(index); }
    ProcessedTrackCard *card(int index) { return row(index)->processedCard(); }
    // Near the row's corner and in the row's own coordinates, which is what QTest expects for a
    // widget it clicks.
    QPoint onRow(int index) { return row(index)->rect().topLeft() + QPoint(6, 6); }

    void tapRow(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(row(index), Qt::LeftButton, modifiers, onRow(index));
        settle();
    }

    // Returns null when no menu came up. The menu is a live widget that closes once an entry is
    // chosen, so fetch it again for each use.
    QMenu *rightClick(int index) {
        QTest::mousePress(row(index), Qt::RightButton, {}, onRow(index));
        QTest::mouseRelease(row(index), Qt::RightButton, {}, onRow(index));
        settle();
        return shownMenu(u"trackMenu"_s);
    }

    // Clicks the entry where it is drawn instead of triggering the action, so the menu closes and
    // reacts as it would for a user. A label that is not there fails with its text in the message.
    void choose(QMenu *menu, const QString &text) {
        QAction *action = entry(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        settle();
    }

    // Opens the submenu by keyboard: the entry is made active, then Right unfolds it. The classes
    // must be offered in the order the constructor set them.
    void chooseCategory(QMenu *menu, const QString &className) {
        menu->setActiveAction(entry(menu, u"Change category"_s));
        QTest::keyClick(menu, Qt::Key_Right);
        QMenu *classes = shownMenu(u"changeCategoryMenu"_s);
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(entriesOf(classes), (QStringList{u"Drums"_s, u"Bass"_s, u"Keys"_s}));
        choose(classes, className);
    }

    // Rename mode entered by double click has the old name selected at once, so keys sent next
    // replace it. The way through the menu selects it after a delay instead.
    void startRename(int index) {
        QLabel *name = card(index)->nameLabel();
        QTest::mouseDClick(name, Qt::LeftButton, {}, name->rect().center());
        settle();
        ASSERT_TRUE(card(index)->isRenaming());
        ASSERT_TRUE(card(index)->renameField()->hasFocus());
    }

    // Sends press and release apart and notes the size of the change log between them, which lets
    // a test prove that a shortcut acts on release. The keys go to the focused widget, as they
    // would from a keyboard, or to the list when nothing has focus. Qt maps ControlModifier to
    // Command on macOS.
    void cmd(int key, Qt::KeyboardModifiers extra = {}) {
        QWidget *target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : list;
        QTest::keyPress(target, key, Qt::ControlModifier | extra);
        pressedThenSeen = store->changes.size();
        QTest::keyRelease(target, key, Qt::ControlModifier | extra);
        settle();
    }

    QStringList names() const {
        QStringList all;
        for (const auto &track : store->tracks) {
            all << track->name;
        }
        return all;
    }
    // Indexes into the store in list order, joined by spaces: tracks 1 and 3 selected give "1 3",
    // none gives an empty string. It reads the store and not the rows, so it also covers tracks
    // without a row.
    QString selectedRows() const {
        QStringList rows;
        for (std::size_t i = 0; i < store->tracks.size(); ++i) {
            if (store->tracks[i]->isSelected()) {
                rows << QString::number(i);
            }
        }
        return rows.join(u' ');
    }

    // Signs in to a fresh services-sim, whose `naming` table the renames write to.
    void signIn() {
        // The simulator must exist before the client, which takes its address. The client runs on
        // the system clock, as the fixture's manual one stands still unless a test moves it. The
        // context only borrows the backend; the destructor above clears that pointer.
        sim = std::make_unique<test::ServicesSim>();
        backend = std::make_unique<SupabaseClient>(SupabaseOptions{sim->url(), test::ServicesSim::anonKey()}, secrets,
                                                   systemClock());
        test::runTask(backend->signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
        context.backend = backend.get();
    }
    // Reads the table anew at each call, so it can be polled inside spinUntil. Call signIn()
    // first, as there is no simulator before that.
    nlohmann::ordered_json namingRows() const { return sim->table(u"naming"_s); }

    // Manual mode keeps the long press from firing during ordinary clicks, however slow the
    // machine is.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::StandInServices standIns;
    HotKeys hotKeys;
    std::shared_ptr<InstrumentNotifier> store = container.read(instrumentNotifierProvider);
    MemorySecretStore secrets;
    std::unique_ptr<test::ServicesSim> sim;
    std::unique_ptr<SupabaseClient> backend;
    int settingsShown = 0;
    std::size_t pressedThenSeen = 0;
    // Members are destroyed in reverse order, so the navigator must stay below the context, hot
    // keys, store and backend that its pages use. Moved above them, it would outlive what its
    // pages point to.
    Navigator root{&context.navigatorKey};
    QPointer<WaveForms> list;
};

// The steps build on each other, so their order matters. With "1 3" selected, shift on row 4 fills
// from the lowest, 1, and gives "1 2 3 4". Shift with cmd on row 0 adds 0 to 1 and keeps the rest.
// The last plain tap hits row 0 while it is selected: the others are cleared and its own toggle
// turns it off, which leaves nothing.
TEST_F(TrackListEdits, RowGesturesByPointer) {
    for (const QString &file : {u"A.wav"_s, u"B.wav"_s, u"C.wav"_s, u"D.wav"_s, u"E.wav"_s}) {
        addTrack(file);
    }
    open();
    const struct {
        const char *name;
        int row;
        Qt::KeyboardModifiers modifiers;
        const char *after;
    } steps[] = {
        {"shift with nothing selected", 2, Qt::ShiftModifier, ""},
        {"plain tap", 3, {}, "3"},
        {"cmd tap adds", 1, Qt::ControlModifier, "1 3"},
        {"shift from the lowest selected", 4, Qt::ShiftModifier, "1 2 3 4"},
        {"cmd and shift: the shift rule", 0, Qt::ControlModifier | Qt::ShiftModifier, "0 1 2 3 4"},
        {"cmd tap removes", 2, Qt::ControlModifier, "0 1 3 4"},
        {"plain tap keeps only its toggle", 0, {}, ""},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        tapRow(step.row, step.modifiers);
        EXPECT_EQ(selectedRows(), QString::fromLatin1(step.after));
    }
    // A long press toggles its row alone and is no tap when it ends.
    tapRow(1);
    // With row 1 selected, a plain tap on row 3 would leave "3" alone. The long press gives "1 3",
    // already before the button is let go, and the release must not then count as a tap that
    // clears row 1.
    QTest::mousePress(row(3), Qt::LeftButton, {}, onRow(3));
    clock.advance(WaveForms::longPressTime);
    settle();
    EXPECT_EQ(selectedRows(), u"1 3"_s);
    QTest::mouseRelease(row(3), Qt::LeftButton, {}, onRow(3));
    settle();
    EXPECT_EQ(selectedRows(), u"1 3"_s);
    // A tap on the list's empty space clears everything.
    QWidget *background = list->listBackground();
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(background->width() / 2, background->height() - 5));
    settle();
    EXPECT_EQ(selectedRows(), u""_s);
}

// The list registers its shortcuts when opened and again after each load, so a registration that
// piled up would undo several changes for one press. Two renames are logged and one Cmd+Z must
// take back just the newer: the log goes from 2 to 1 and the name from "Kick Top" to "Kick In".
TEST_F(TrackListEdits, HotKeysActOnReleaseOncePerPressWhateverTheRegistrations) {
    addTrack(u"Kick.wav"_s);
    addTrack(u"Snare.wav"_s);
    open();
    // Files added twice more: the list registers its shortcuts again each time.
    test::runTask(list->classification()->loadAll());
    test::runTask(list->classification()->loadAll());
    EXPECT_EQ(hotKeys.registrations(), 4);

    store->changes.push_back(InstrumentNotifier::renameChange(*store->tracks[0], u"Kick"_s, u"Kick In"_s));
    store->changes.push_back(InstrumentNotifier::renameChange(*store->tracks[0], u"Kick In"_s, u"Kick Top"_s));
    store->tracks[0]->name = u"Kick Top"_s;
    cmd(Qt::Key_Z);
    // Still two changes while the key was down: the undo came with the release.
    EXPECT_EQ(pressedThenSeen, 2u);
    EXPECT_EQ(store->changes.size(), 1u);
    EXPECT_EQ(names(), (QStringList{u"Kick In"_s, u"Snare"_s}));
    EXPECT_EQ(card(0)->nameLabel()->text(), u"Kick In"_s);

    cmd(Qt::Key_A);
    EXPECT_EQ(selectedRows(), u"0 1"_s);
    // Row 1 is selected here, so this plain tap clears the other row and toggles row 1 off,
    // leaving no selection.
    tapRow(1);

    cmd(Qt::Key_S, Qt::ShiftModifier);
    EXPECT_EQ(settingsShown, 1);

    // In rename mode both are the field's own: its text is selected, the log and the selection
    // stay as they are.
    startRename(1);
    RenameField *field = card(1)->renameField();
    // The double click left the whole name selected. Without dropping that, the check after Cmd+A
    // would pass even if the key did nothing.
    field->deselect();
    // Taken after the double click, so that only what Cmd+A does to the selection is compared.
    const QString selectedBefore = selectedRows();
    cmd(Qt::Key_A);
    EXPECT_EQ(field->selectedText(), u"Snare"_s);
    EXPECT_EQ(selectedRows(), selectedBefore);
    cmd(Qt::Key_Z);
    EXPECT_EQ(store->changes.size(), 1u);

    // Gone with the list; the left Shift stays.
    root.replaceAll(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hotKeys.registrations(), 1);
}

// Each round logs one rename and covers the list with a text field, once as a page and once inside
// a dialog window. Undo and settings must do nothing until the cover is gone. The undo at the end
// takes the name back to "Kick" and empties the log, so the next round starts from the same state.
TEST_F(TrackListEdits, ItsKeysAreNotThoseOfAPageOrPopUpOverIt) {
    addTrack(u"Kick.wav"_s);
    open();
    struct Cover {
        const char *what;
        bool popup;
    };
    for (const Cover &cover : {Cover{"a page pushed over the list", false}, Cover{"a pop-up over it", true}}) {
        SCOPED_TRACE(cover.what);
        store->changes.push_back(InstrumentNotifier::renameChange(*store->tracks[0], u"Kick"_s, u"Kick In"_s));
        store->tracks[0]->name = u"Kick In"_s;
        // A class name being typed on the settings page, say.
        auto *field = new QLineEdit;
        QWidget *over = field;
        if (cover.popup) {
            over = new QDialog;
            (new QVBoxLayout(over))->addWidget(field);
            root.showPopup(over);
            over->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(over));
        } else {
            root.push(over);
        }
        // The keys must land in the cover's field, as cmd() sends them to whatever has focus.
        field->setFocus();
        settle();
        cmd(Qt::Key_Z);
        cmd(Qt::Key_S, Qt::ShiftModifier);
        EXPECT_EQ(store->changes.size(), 1u);
        EXPECT_EQ(names(), QStringList{u"Kick In"_s});
        EXPECT_EQ(settingsShown, 0);

        // Back on top, the list's keys are its own again.
        root.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        // The field that had focus went with the cover, so focus is handed back to the list by
        // hand.
        list->setFocus();
        cmd(Qt::Key_Z);
        EXPECT_TRUE(store->changes.empty());
        EXPECT_EQ(names(), QStringList{u"Kick"_s});
    }
}

// The menu is opened on a row that is not selected. Category changes take that row along with the
// selected ones, but the labels go by the selection alone: one selected track still gives the
// singular "Delete track". Batch rename, later on, touches the selected tracks and leaves the
// menu's row as it was.
TEST_F(TrackListEdits, TheRowMenuOffersItsEntriesByTheSelectionAndMovesTracks) {
    test::InstalledTheme theme;
    addTrack(u"Kick.wav"_s);
    addTrack(u"Snare.wav"_s);
    addTrack(u"Sub.wav"_s, u"bass"_s);
    open();
    tapRow(1);
    QMenu *menu = rightClick(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entriesOf(menu), (QStringList{u"Keep original name"_s, u"Rename"_s, u"Change category"_s,
                                            u"Delete track"_s}));
    EXPECT_EQ(root.top().widget, menu);
    // Each entry shows its own icon before its label.
    QList<QImage> icons;
    for (QAction *action : menu->actions()) {
        SCOPED_TRACE(action->text().toStdString());
        ASSERT_FALSE(action->icon().isNull());
        const QImage icon = action->icon().pixmap(16, 16).toImage();
        // Compares the drawn pixels with those of the entries before it, so two entries that share
        // one picture fail.
        EXPECT_FALSE(icons.contains(icon));
        icons << icon;
    }
    {
        // Grabbing the root leaves out the menu, a window of its own, so its picture is painted
        // over the shot at the place it has on screen.
        QPixmap shot = root.grab();
        QPainter painter(&shot);
        painter.drawPixmap(root.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
        painter.end();
        test::saveScreenshot(shot, u"kavrin-track-menu.png"_s);
    }
    chooseCategory(menu, u"Keys"_s);
    ASSERT_TRUE(test::spinUntil([&] { return shownMenu(u"trackMenu"_s) == nullptr; }));
    settle();
    // Kick (the menu's row) and Snare (selected) moved, after the Bass class.
    EXPECT_EQ(names(), (QStringList{u"Sub"_s, u"Kick"_s, u"Snare"_s}));
    EXPECT_EQ(store->changes.size(), 2u);
    // A moved track carries "Keys" in both fields, spelled as the class name and not as the
    // lower-case id.
    EXPECT_EQ(store->tracks[1]->type, u"Keys"_s);
    EXPECT_EQ(store->tracks[1]->instrumentType, u"Keys"_s);
    EXPECT_EQ(card(1)->classLabel()->text(), u"Keys"_s);
    EXPECT_EQ(selectedRows(), u""_s);
    EXPECT_EQ(list->rows().size(), 3);

    // Undone one by one, newest first.
    cmd(Qt::Key_Z);
    EXPECT_EQ(store->changes.size(), 1u);
    cmd(Qt::Key_Z);
    EXPECT_TRUE(store->changes.empty());
    for (const auto &track : store->tracks) {
        EXPECT_NE(track->type, u"Keys"_s) << track->name.toStdString();
    }

    // With two selected: the plural labels and Batch rename, which opens its dialog.
    tapRow(0);
    tapRow(1, Qt::ControlModifier);
    // Row 2 is not selected. Tracks 0 and 1 are, and that is what brings the plural labels.
    menu = rightClick(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entriesOf(menu), (QStringList{u"Keep original names"_s, u"Batch rename"_s, u"Change category"_s,
                                            u"Delete tracks"_s}));
    choose(menu, u"Batch rename"_s);
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<BatchRenameDialog *>(root.top().widget) != nullptr; }));
    auto *rename = static_cast<BatchRenameDialog *>(root.top().widget);
    rename->modePicker()->choose(1);
    QCoreApplication::processEvents();
    QTest::keyClicks(rename->fields().first()->field(), u"_v2"_s);
    QTest::keyClick(rename->fields().first()->field(), Qt::Key_Return);
    // A depth of one means the dialog has left the navigator and the list alone remains.
    ASSERT_TRUE(test::spinUntil([&] { return root.depth() == 1; }));
    EXPECT_EQ(names(), (QStringList{u"Kick_v2"_s, u"Snare_v2"_s, u"Sub"_s}));
}

// The menu button opens its menu on press, so no release is sent. The field has focus at once, but
// its text is selected only after the delay: one millisecond short of it nothing is selected, and
// the last millisecond selects "Snare".
TEST_F(TrackListEdits, MenuRenameSelectsTheTextAHundredMillisecondsLater) {
    addTrack(u"Kick.wav"_s);
    addTrack(u"Snare.wav"_s);
    open();
    QToolButton *button = card(1)->menuButton();
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    settle();
    QMenu *menu = shownMenu(u"trackMenu"_s);
    ASSERT_NE(menu, nullptr);
    choose(menu, u"Rename"_s);
    ASSERT_TRUE(card(1)->isRenaming());
    RenameField *field = card(1)->renameField();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(field->hasSelectedText());
    clock.advance(WaveForms::renameSelectDelay - 1ms);
    settle();
    EXPECT_FALSE(field->hasSelectedText());
    clock.advance(1ms);
    settle();
    EXPECT_EQ(field->selectedText(), u"Snare"_s);
}

// Tracks 0, 2 and 4 are selected and track 3, outside the selection, is renamed. It takes the
// plain name with its first letter raised, "Lead vox", and the selected ones get the same name
// numbered 1 to 3 in list order. That makes four entries in the change log but a single naming
// row, for the track that was edited, with its file name as the old name.
TEST_F(TrackListEdits, EnterRenamesNumbersTheSelectedTracksAndReportsOneRow) {
    signIn();
    for (const QString &file : {u"Kick.wav"_s, u"Snare.wav"_s, u"Hat.wav"_s, u"Tom.wav"_s, u"Ride.wav"_s}) {
        addTrack(file);
    }
    open();
    tapRow(0);
    tapRow(2, Qt::ControlModifier);
    tapRow(4, Qt::ControlModifier);
    startRename(3);
    QTest::keyClicks(card(3)->renameField(), u"lead vox"_s);
    QTest::keyClick(card(3)->renameField(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return namingRows().size() == 1; }));
    settle();
    EXPECT_EQ(names(), (QStringList{u"Lead vox 1"_s, u"Snare"_s, u"Lead vox 2"_s, u"Lead vox"_s, u"Lead vox 3"_s}));
    EXPECT_EQ(store->changes.size(), 4u);
    EXPECT_FALSE(card(3)->isRenaming());
    EXPECT_EQ(card(3)->nameLabel()->text(), u"Lead vox"_s);
    EXPECT_EQ(namingRows()[0].dump(), R"({"who":"ana@example.com","old_name":"Tom.wav","new_name":"Lead vox"})");
}

// Goes through three ends of rename mode on the same tracks. The moves depend on each other: Tab
// on row 1 opens row 2, so the third move finds its field already open. Each move types "t" and
// the row number, and the stored name has a capital, so row 1 ends as "T1".
TEST_F(TrackListEdits, TabMovesOnEscapeCancelsAndARefusedInsertCutsNothingShort) {
    signIn();
    for (const QString &file : {u"Kick.wav"_s, u"Snare.wav"_s, u"Hat.wav"_s}) {
        addTrack(file);
    }
    open();
    // Shift+Tab on the first track and Tab on the last each commit and leave rename mode.
    const struct {
        int row;
        bool back;
        int next; // -1: rename mode ends
    } moves[] = {{0, true, -1}, {1, false, 2}, {2, false, -1}};
    for (const auto &move : moves) {
        SCOPED_TRACE(move.row);
        if (!card(move.row)->isRenaming()) {
            startRename(move.row);
        }
        RenameField *field = card(move.row)->renameField();
        // Selects what is there so the typed text replaces it whatever way the field was opened.
        field->selectAll();
        QTest::keyClicks(field, u"t%1"_s.arg(move.row));
        QTest::keyClick(field, move.back ? Qt::Key_Backtab : Qt::Key_Tab, move.back ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        EXPECT_EQ(store->tracks[std::size_t(move.row)]->name, u"T%1"_s.arg(move.row));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(card(i)->isRenaming(), i == move.next) << i;
        }
        if (move.next >= 0) {
            EXPECT_TRUE(card(move.next)->renameField()->hasFocus());
            EXPECT_EQ(card(move.next)->renameField()->selectedText(), store->tracks[std::size_t(move.next)]->name);
        }
    }
    // The rows are written in the background, so the count is waited for. All three must be in
    // before inserts are refused below, or a late one would be turned down too.
    ASSERT_TRUE(test::spinUntil([&] { return namingRows().size() == 3; }));
    EXPECT_EQ(store->changes.size(), 3u);
    // Escape drops what was typed and writes nothing.
    startRename(0);
    QTest::keyClicks(card(0)->renameField(), u"zzz"_s);
    QTest::keyClick(card(0)->renameField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(card(0)->isRenaming());
    EXPECT_EQ(store->tracks[0]->name, u"T0"_s);
    // Escape must leave the text behind the field unchanged as well as the name, or the dropped
    // "zzz" could come back with the next edit.
    EXPECT_EQ(store->tracks[0]->nameText, u"T0"_s);
    EXPECT_EQ(store->changes.size(), 3u);

    // The backend refuses: Keep original names still renames every selected track.
    sim->refuseInserts(u"naming"_s);
    tapRow(0);
    tapRow(2, Qt::ControlModifier);
    // Started before the menu entry is chosen, so the messages of the refused inserts are caught.
    test::LogCapture log;
    QMenu *menu = rightClick(1);
    ASSERT_NE(menu, nullptr);
    choose(menu, u"Keep original names"_s);
    // The selection is cleared as part of the action, which gives a sign of its progress. The
    // table cannot serve here, as it stays at three rows.
    ASSERT_TRUE(test::spinUntil([&] { return selectedRows().isEmpty(); }));
    EXPECT_EQ(names(), (QStringList{u"Kick"_s, u"Snare"_s, u"Hat"_s}));
    EXPECT_EQ(namingRows().size(), 3u);
    // Hat is the last of the three tracks, so a message about it shows that the earlier refusals
    // did not stop the run.
    EXPECT_TRUE(log.contains(u"Naming row for Hat.wav not saved"_s));
}

// Five hundred tracks, far more than the view holds, worked by the wheel and the keyboard.
class LongTrackList : public TrackListEdits {
protected:
    static constexpr int kTracks = 500;

    void fill() {
        for (int i = 0; i < kTracks; ++i) {
            addTrack(fileOf(i));
        }
    }
    // Three digits with leading zeros, so 7 gives "Stem 007.wav". The fixed width is what lets
    // indexOf() cut the number out by position.
    static QString fileOf(int index) { return u"Stem %1.wav"_s.arg(index, 3, 10, QChar(u'0')); }
    // The list position of the track a row shows, by the file name the row shows.
    static int indexOf(const TrackRow *row) { return row->fileLabel()->toolTip().mid(5, 3).toInt(); }

    // The viewport is the visible part of the scroll area; positions mapped to it tell whether a
    // row can be seen.
    QWidget *view() const { return list->findChild<QScrollArea *>()->viewport(); }

    // One event a notch: the view scrolls at most a page an event.
    void wheel(int notches) {
        const QPoint at = view()->rect().center();
        for (int i = 0; i < std::abs(notches); ++i) {
            // Positive notches scroll down, which Qt expresses as a negative angle; 120 is one
            // notch of a standard wheel.
            QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view(), &event);
        }
        settle();
        shownAll();
    }

    // A long list shows rows a slice a frame; the rows it made show their tracks by the next ones.
    void shownAll() {
        // Rows that are made but still hidden would be missing from rowsInView(), so callers wait
        // here before they measure places.
        EXPECT_TRUE(test::spinUntil([&] {
            const QList<TrackRow *> made = list->rows();
            return std::none_of(made.begin(), made.end(), [](const TrackRow *row) { return row->isHidden(); });
        }));
    }

    // The row the pointer is over at this point of the view, as the window finds it.
    TrackRow *rowAt(QPoint inView) const {
        // childAt() gives the innermost widget, perhaps a label inside a card, so the search
        // climbs through the parents to the row. Null when the point lies on no row.
        for (QWidget *widget = view()->childAt(inView); widget != nullptr; widget = widget->parentWidget()) {
            if (auto *row = qobject_cast<TrackRow *>(widget)) {
                return row;
            }
        }
        return nullptr;
    }

    // The rows the view shows whole or in part, top to bottom.
    QList<TrackRow *> rowsInView() const {
        QList<TrackRow *> shown;
        for (TrackRow *row : list->rows()) {
            const QRect place(row->mapTo(view(), QPoint(0, 0)), row->size());
            if (row->isVisible() && place.intersects(view()->rect())) {
                shown << row;
            }
        }
        return shown;
    }

    // Wheels down until the track's row is in view, as a user looking for it would.
    TrackRow *scrollUntilShown(int index) {
        // The number of turns is limited so that a row that never appears gives null, which the
        // tests check, and not an endless loop.
        for (int turn = 0; turn < 400; ++turn) {
            for (TrackRow *row : rowsInView()) {
                // The whole row has to fit in the view. One that is cut at the edge does not
                // count, since a click near its corner could miss.
                if (indexOf(row) == index && view()->rect().contains(QRect(row->mapTo(view(), QPoint(0, 0)), row->size()))) {
                    return row;
                }
            }
            // Steps shrink as the target gets near, so as not to swing past it. From the top to
            // track 240 half the distance is 120, held to 20 notches; one track away, 1 / 2 is 0
            // and is raised to 1. If the target is the first row but cut at the top, the distance
            // is 0 and the view goes back up a notch.
            const int away = index - indexOf(rowsInView().front());
            wheel(away > 0 ? std::clamp(away / 2, 1, 20) : std::clamp(away / 2, -20, -1));
        }
        return nullptr;
    }
};

// Guards the match between a row's place and its track at several scroll positions, with one
// taller row near the top shifting the places of those below. The notches add up from round to
// round; 1000 is more than the list is long and must stop at track 499. The row count at the end
// takes in children of any state, so rows left behind after scrolling would show up there.
TEST_F(LongTrackList, TheRowUnderThePointerIsItsTrackWhereverTheListIsScrolled) {
    test::FakePlayback playback;
    playback.install(container);
    fill();
    open();
    shownAll();
    // An opened row is taller: the rows under it move down by as much.
    QTest::mouseClick(list->rows().at(1)->importedCard()->openButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(store->tracks[1]->isopened);
    const struct {
        const char *name;
        int notches;
    } scrolls[] = {{"the top", 0}, {"a little down", 7}, {"far down", 120}, {"past the end", 1000}, {"back up", -300}};
    for (const auto &scroll : scrolls) {
        SCOPED_TRACE(scroll.name);
        wheel(scroll.notches);
        const QList<TrackRow *> shown = rowsInView();
        ASSERT_GE(shown.size(), 3);
        // One row per track in list order, each showing its own track.
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(indexOf(shown[i]), indexOf(shown[0]) + i);
            EXPECT_EQ(shown[i]->nameLabel()->text(), fileOf(indexOf(shown[i])).section(u'.', 0, 0));
        }
        if (scroll.notches == 1000) {
            EXPECT_EQ(indexOf(shown.back()), kTracks - 1);
        }
        // A tap at the second row's place selects the track that row shows, and that one alone.
        const QPoint at(6, shown[1]->mapTo(view(), QPoint(0, 0)).y() + 10);
        TrackRow *under = rowAt(at);
        ASSERT_EQ(under, shown[1]);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(view(), at));
        settle();
        EXPECT_EQ(selectedRows(), QString::number(indexOf(shown[1])));
        // A second tap on the same row turns it off again, so the next scroll starts with nothing
        // selected.
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(view(), at));
        settle();
        // However far it scrolled, the list holds about a screenful of rows.
        EXPECT_LE(list->findChildren<TrackRow *>().size(), 24);
    }
}

// Rows exist only near the view, so a state change elsewhere has to be kept with the track and
// drawn when its row is made. This covers both kinds: a selection stretched over rows never shown,
// and a new name for a track without a row.
TEST_F(LongTrackList, ASelectionAndAnAnswerOutOfViewShowOnceTheirRowsComeIntoView) {
    fill();
    open();
    shownAll();
    // The border of the first selected row in view, or an invalid colour when there is none. The
    // tests below use it as the mark of a selected row, so no colour value is written down here.
    const auto selectedBorder = [&] {
        for (TrackRow *row : rowsInView()) {
            if (store->tracks[std::size_t(indexOf(row))]->isSelected()) {
                return row->importedCard()->borderColour();
            }
        }
        return QColor();
    };
    TrackRow *first = list->rows().at(0);
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(6, 6));
    settle();
    const QColor selected = selectedBorder();
    ASSERT_TRUE(selected.isValid());
    ASSERT_NE(list->rows().at(1)->importedCard()->borderColour(), selected);

    // Far down, shift extends the selection from the first track over rows never shown.
    TrackRow *far = scrollUntilShown(240);
    ASSERT_NE(far, nullptr);
    QTest::mouseClick(far, Qt::LeftButton, Qt::ShiftModifier, QPoint(6, 6));
    settle();
    EXPECT_EQ(store->tracks[240]->isSelected(), true);
    EXPECT_EQ(store->tracks[120]->isSelected(), true);
    EXPECT_EQ(store->tracks[241]->isSelected(), false);
    for (TrackRow *row : rowsInView()) {
        // Must hold in both directions: rows up to 240 have the selected border and rows from 241
        // on do not.
        EXPECT_EQ(row->importedCard()->borderColour() == selected, indexOf(row) <= 240) << indexOf(row);
    }

    // An answer renames a track out of view, and another in view.
    const auto answer = [&](std::size_t index, const QString &name) {
        // Changes the shared track first and then tells the store, as an answer that arrives later
        // would. Without the second step the row in view would not be told to redraw.
        const auto track = store->tracks[index];
        track->name = name;
        track->nameText = name;
        store->updateInstrument(track);
    };
    answer(400, u"Lead Vox"_s);
    answer(241, u"Bass DI"_s);
    TrackRow *near = list->rowOf(store->tracks[241]->key);
    ASSERT_NE(near, nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return near->nameLabel()->text() == u"Bass DI"_s; }));
    // Makes sure track 400 really had no row when its name changed, so that the name found after
    // scrolling comes from the track.
    EXPECT_EQ(list->rowOf(store->tracks[400]->key), nullptr);
    TrackRow *renamed = scrollUntilShown(400);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->nameLabel()->text(), u"Lead Vox"_s);
    // Track 400 lies past the selection's end at 240, so its row must not show the border of a
    // selected one.
    EXPECT_NE(renamed->importedCard()->borderColour(), selected);

    // Back at the top the first rows are still selected.
    wheel(-1000);
    for (TrackRow *row : rowsInView()) {
        EXPECT_EQ(row->importedCard()->borderColour(), selected) << indexOf(row);
    }
}

// Down on the last row the list has made (under the view, in its margin) goes on to the next
// track, whose row the list then makes.
TEST_F(LongTrackList, DownFromTheLastMadeRowReachesTheNextTrack) {
    fill();
    open();
    shownAll();
    QList<TrackRow *> made = list->rows();
    ASSERT_FALSE(made.isEmpty());
    TrackRow *last = made.back();
    const int from = indexOf(last);
    ASSERT_LT(from + 1, kTracks);
    // The test means something only if the next track has no row yet; otherwise Down would simply
    // move to an existing widget.
    ASSERT_EQ(list->rowOf(store->tracks[std::size_t(from + 1)]->key), nullptr) << "the next track has no row yet";
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] {
        // Focus may sit on a widget inside the row, so the search climbs from it to the row. The
        // row must also have been scrolled fully into view.
        for (QWidget *widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
            if (auto *row = qobject_cast<TrackRow *>(widget)) {
                return indexOf(row) == from + 1 &&
                       view()->rect().contains(QRect(row->mapTo(view(), QPoint(0, 0)), row->size()));
            }
        }
        return false;
    }));
}

// Walks from track 0 to 20 with Down, selects it with Space, then opens its name and tabs 15 times
// to track 35. Both walks pass the end of the first view, so the list must make rows and scroll
// while it hands focus on.
TEST_F(LongTrackList, TheKeyboardWalksAndRenamesPastTheView) {
    signIn();
    fill();
    open();
    shownAll();
    list->rows().at(0)->setFocus(Qt::TabFocusReason);
    const auto focusedRow = [&]() -> TrackRow * {
        for (QWidget *widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
            if (auto *row = qobject_cast<TrackRow *>(widget)) {
                return row;
            }
        }
        return nullptr;
    };
    const auto inFullView = [&](const TrackRow *row) {
        return view()->rect().contains(QRect(row->mapTo(view(), QPoint(0, 0)), row->size()));
    };
    // Each press waits until its row has focus and is scrolled fully into view: the list fills in
    // rows on its frame, which a loaded machine can hold back past a few turns.
    for (int i = 1; i <= 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_TRUE(test::spinUntil([&] {
            const TrackRow *focused = focusedRow();
            return focused != nullptr && indexOf(focused) == i && inFullView(focused);
        })) << i;
    }
    TrackRow *row = focusedRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(indexOf(row), 20);
    EXPECT_TRUE(inFullView(row));
    QTest::keyClick(row, Qt::Key_Space);
    settle();
    EXPECT_EQ(selectedRows(), u"20"_s);

    // Tab in the rename field commits and moves on, the list scrolling with it.
    QLabel *name = row->processedCard()->nameLabel();
    QTest::mouseDClick(name, Qt::LeftButton, {}, name->rect().center());
    ASSERT_TRUE(test::spinUntil([&] { return row->processedCard()->renameField()->hasFocus(); }));
    for (int i = 1; i <= 15; ++i) {
        // Sent to whatever has focus now, as each Tab moves the field to another row and a kept
        // pointer would address the old one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(test::spinUntil([&] { return focusedRow() != nullptr && indexOf(focusedRow()) == 20 + i; })) << i;
    }
    row = focusedRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(indexOf(row), 35);
    EXPECT_TRUE(row->processedCard()->renameField()->hasFocus());
    EXPECT_TRUE(row->processedCard()->isRenaming());
    EXPECT_TRUE(inFullView(row));
    // Tab commits the field even when nothing was typed, and an unchanged text must leave the name
    // as it was.
    EXPECT_EQ(store->tracks[34]->name, u"Stem 034"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
}

// The list as docs/ shows it: a playing, opened row, two selected rows, one being renamed and a
// file no class took.
TEST_F(TrackListEdits, Screenshot) {
    test::InstalledTheme theme;
    const struct {
        const char *file;
        const char *type;
    } stems[] = {{"Kick In.wav", "drums"}, {"Snare Top.wav", "drums"}, {"Bass DI.wav", "bass"},
                 {"Rhodes.wav", "keys"}, {"Field Recording.wav", "others"}};
    for (const auto &stem : stems) {
        const auto track = addTrack(QString::fromLatin1(stem.file), QString::fromLatin1(stem.type));
        // A stem whose type matches no class id, "others" here, keeps the colour addTrack gave it
        // and gets no instrument type.
        const auto found = std::find_if(container.read(instrumentProvider)->instruments.begin(),
                                        container.read(instrumentProvider)->instruments.end(),
                                        [&](const auto &c) { return c.id == track->type; });
        if (found != container.read(instrumentProvider)->instruments.end()) {
            track->color = found->color;
            track->instrumentType = found->types.front().id;
        }
        // Works on a copy of the info as JSON, so the channel, rate and depth values set by
        // addTrack stay beside the added duration.
        Json info = track->info.toJson();
        info["duration"] = 192.0;
        track->info = info;
        std::vector<double> peaks(400);
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            // Makes a wave with loud bursts: the first 8 of each 40 peaks keep their full height
            // and the rest are cut to 0.35 of it. Peak 11, for one, has a sine of about 1 and ends
            // near 0.35. The absolute value keeps all peaks at zero or above.
            peaks[i] = std::abs(std::sin(double(i) / 7.0)) * (i % 40 < 8 ? 1.0 : 0.35);
        }
        track->samples = WavePeaks(peaks);
    }
    store->tracks[0]->position = 64000;
    container.read(sessionInfoProvider)->setSessionBitDepth(24);
    container.read(sessionInfoProvider)->setSessionSampleRate(48000);
    test::FakePlayback playback;
    playback.install(container);
    open();
    QTest::mouseClick(row(0)->importedCard()->playButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(store->tracks[0]->isplaying);
    tapRow(1);
    tapRow(2, Qt::ControlModifier);
    startRename(3);
    QTest::keyClicks(card(3)->renameField(), u"Wurli"_s);
    settle();
    EXPECT_TRUE(card(3)->isRenaming());
    // Nothing here opened the row by its own button, so the full height shows that starting
    // playback opened it.
    EXPECT_EQ(card(0)->height(), ProcessedTrackCard::kOpenedHeight);
    test::saveScreenshot(root, u"kavrin-import-track-list.png"_s);
}

} // namespace
} // namespace kavrin
