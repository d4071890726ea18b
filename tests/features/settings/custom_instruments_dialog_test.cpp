/*
 * Drives the custom instruments dialog with mouse and key events and checks what it shows, what
 * its state holds and what reaches the stores. The fixture opens the dialog over a window with a
 * navigator and keeps the pending call, whose end tells that the dialog has closed. Edits gather
 * in the dialog's state until Save, so the tests look at rows and state before it, and at class
 * ids, catalogue and stored custom types after it. Save can be held up on the way by a question
 * about types other classes hold, by an open duplicate alert or by a failed write.
 */
#include "features/settings/internal/import/custom_instruments_dialog.h"

#include "custom_instruments_fixture.h"
#include "fake_clock.h"
#include "features/settings/internal/import/settings_dialogs.h"
#include "popup_calls.h"
#include "screenshot.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_segmented_control.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/confirmation_dialog.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "widget_harness.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::idsOf;
using test::spinUntil;

using Row = CustomInstrumentReordableRow;

// Each test gets its own window and stores, but a test that opens the dialog in several rounds
// meets whatever its earlier rounds left in them.
struct CustomInstrumentsDialogTest : ::testing::Test {
    CustomInstrumentsDialogTest() {
        window.resize(900, 700);
        navigator->push(new QWidget);
    }

    // Opens the dialog for a class as its row does; `closed()` holds once the wait ends.
    void open(int classIndex = 0) {
        test::showForInput(window);
        calls.start(showCustomInstrumentsDialog(&window, stores.needsOf(stores.context), classIndex));
        // The dialog is there as soon as the call has started, with no turn of the loop between;
        // only its activation has to be waited for.
        ASSERT_NE(dialog(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog()));
        // The application hears of the activation a turn of the loop later.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == dialog(); }));
    }

    bool closed() const { return calls.finished(); }
    // Searches the window's children, so a closed dialog is still found until it is deleted. Tests
    // that open it again therefore wait for null here or flush the deferred deletions.
    CustomInstrumentsDialog *dialog() const { return window.findChild<CustomInstrumentsDialog *>(); }
    ConfirmationDialog *alert() const { return window.findChild<ConfirmationDialog *>(); }
    // Tab 0 holds the default types and tab 1 the custom ones; the rows come in the order shown.
    std::vector<Row *> rows(int tab) const { return dialog()->list(tab)->rows(); }
    QStringList shownNames(int tab) const {
        QStringList names;
        for (Row *row : rows(tab)) {
            names << row->type().name;
        }
        return names;
    }
    // Null when the tab does not show the type, which is how a deletion is noticed. It looks for
    // the id, which can differ from the name: the type shown as "Backing Vocal" has the id
    // "Backing vocal".
    Row *row(int tab, const QString &id) const {
        for (Row *row : rows(tab)) {
            if (row->type().id == id) {
                return row;
            }
        }
        return nullptr;
    }
    ZeltaTextButton *button(QWidget *in, const QString &name) const { return in->findChild<ZeltaTextButton *>(name); }
    void press(QWidget *in, const QString &name) const {
        ZeltaTextButton *found = button(in, name);
        // An ASSERT leaves only the helper it stands in, so a missing button fails the test
        // without stopping the caller.
        ASSERT_NE(found, nullptr) << name.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
    }
    // Types into a row's field as a user does: focus it, replace its text, press Enter.
    void rename(Row *target, const QString &text) const {
        ASSERT_NE(target, nullptr);
        target->nameField()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(spinUntil([&] { return target->nameField()->hasFocus(); }));
        target->nameField()->selectAll();
        // keyClicks sends nothing for an empty text, so this key is what empties the field when a
        // test renames to nothing.
        QTest::keyClick(target->nameField(), Qt::Key_Backspace);
        QTest::keyClicks(target->nameField(), text);
        QTest::keyClick(target->nameField(), Qt::Key_Return);
    }
    bool waitForAlert() const { return spinUntil([&] { return alert() != nullptr && alert()->isVisible(); }); }
    // Uses the alert without a check, so waitForAlert() has to succeed first.
    QString alertText(const QString &name) const { return alert()->findChild<QLabel *>(name)->text(); }
    void switchTab(int index) const {
        ZeltaSegmentedControl *tabs = dialog()->tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(index).center().toPoint());
    }

    test::InstalledTheme theme;
    test::InstrumentStores stores;
    QWidget window;
    // Takes its key from the stores and is given the window, so both are declared before it; it
    // exists by the time the constructor's body pushes the first page.
    Navigator *navigator = new Navigator(&stores.context.navigatorKey, &window);
    test::PopupCalls calls;
};

TEST_F(CustomInstrumentsDialogTest, ShowsTheClassWithTickedTypesFirstAndCountsOnTheTabs) {
    open(0);
    CustomInstrumentsDialog *shown = dialog();
    EXPECT_EQ(shown->content()->size(), QSize(460, 560));
    EXPECT_EQ(shown->findChild<QLabel *>(u"title"_s)->text(), u"Drums"_s);
    // Class 0 holds Kick, Snare and c1: two default types and one custom type.
    EXPECT_EQ(shown->tabs()->labels(), (QStringList{u"Default (2)"_s, u"Custom (1)"_s}));
    EXPECT_EQ(shown->tabs()->size(), QSize(240, 34));
    EXPECT_TRUE(shown->searchField(0)->hasFocus());
    EXPECT_EQ(shown->searchField(0)->height(), 38);
    EXPECT_FALSE(shown->infoIcon()->isVisible());

    // The two ticked types lead and the unticked ones follow.
    EXPECT_EQ(shownNames(0), (QStringList{u"Kick"_s, u"Snare"_s, u"HiHat"_s, u"Bass"_s, u"Backing Vocal"_s}));
    Row *kick = row(0, u"Kick"_s);
    EXPECT_TRUE(kick->checkbox()->value());
    EXPECT_TRUE(kick->handle()->isVisible());
    Row *bass = row(0, u"Bass"_s);
    EXPECT_FALSE(bass->checkbox()->value());
    EXPECT_FALSE(bass->handle()->isVisible()) << "an unticked row has no handle";
    EXPECT_EQ(bass->checkbox()->x(), kick->checkbox()->x()) << "the gap keeps the tick boxes in one column";
    EXPECT_EQ(kick->nameField()->placeholderText(), u"Kick"_s);
    // A default row has no delete button at all, not just a hidden one.
    EXPECT_EQ(kick->deleteButton(), nullptr);
    EXPECT_LE(kick->nameField()->width(), Row::kFieldMaxWidth);

    QPixmap shot = window.grab();
    // The dialog is a window of its own, which grabbing the other window leaves out, so its
    // picture is painted on top.
    QPainter(&shot).drawPixmap(0, 0, shown->grab());
    test::saveScreenshot(shot, u"kavrin-custom-instruments.png"_s);

    // Ticking a type counts it and puts it at the end of the ticked block.
    QTest::mouseClick(bass->checkbox(), Qt::LeftButton);
    EXPECT_EQ(shown->tabs()->labels().front(), u"Default (3)"_s);
    EXPECT_EQ(shownNames(0), (QStringList{u"Kick"_s, u"Snare"_s, u"Bass"_s, u"HiHat"_s, u"Backing Vocal"_s}));
    EXPECT_EQ(stores.classIds(0), (QStringList{u"Kick"_s, u"Snare"_s, u"c1"_s})) << "only Save touches the stores";
}

TEST_F(CustomInstrumentsDialogTest, TabsSwapPanelsClearTheSearchLeftAndSearchingHidesTheHandles) {
    // Becomes class 3, after Drums, Bass and Room. With no types nothing is ticked, and the tab
    // labels below carry no count.
    stores.classes->instruments.push_back(test::InstrumentStores::makeClass(u"Empty"_s, {}));
    open(3);
    CustomInstrumentsDialog *shown = dialog();
    EXPECT_EQ(shown->tabs()->labels(), (QStringList{u"Default"_s, u"Custom"_s}));
    QTest::mouseClick(row(0, u"Kick"_s)->checkbox(), Qt::LeftButton);
    QTest::mouseClick(row(0, u"Snare"_s)->checkbox(), Qt::LeftButton);

    QTest::keyClicks(shown->searchField(0), u"k"_s);
    // The search matches anywhere in a name: the k ends Kick and stands in the middle of Backing
    // Vocal, while Snare, HiHat and Bass have none.
    EXPECT_EQ(idsOf(shown->state().defaultList()), (QStringList{u"Kick"_s, u"Backing vocal"_s}));
    EXPECT_EQ(rows(0).size(), 2u);
    EXPECT_FALSE(row(0, u"Kick"_s)->handle()->isVisible()) << "no dragging while searching";
    EXPECT_TRUE(shown->searchField(0)->clearAction()->isVisible());

    switchTab(1);
    EXPECT_EQ(shown->state()._tabIndex, 1);
    EXPECT_TRUE(shown->searchField(0)->text().isEmpty());
    EXPECT_TRUE(shown->state()._defaultQuery.isEmpty());
    EXPECT_TRUE(shown->infoIcon()->isVisible());
    EXPECT_TRUE(spinUntil([&] { return shown->searchField(1)->hasFocus(); }));
    // Tab 0 is no longer the one shown, so isVisible() would be false for everything in it.
    // isVisibleTo() asks whether the handle would show together with its list.
    EXPECT_TRUE(row(0, u"Kick"_s)->handle()->isVisibleTo(shown->list(0))) << "the handles are back";

    QTest::keyClicks(shown->searchField(1), u"AMB"_s);
    // The query is kept in lower case: AMB becomes amb and leaves Ambi, one of the three custom
    // types.
    EXPECT_EQ(shown->state()._customQuery, u"amb"_s);
    EXPECT_EQ(rows(1).size(), 1u);
    shown->searchField(1)->clearAction()->trigger();
    EXPECT_TRUE(shown->state()._customQuery.isEmpty());
    EXPECT_EQ(rows(1).size(), 3u);
    EXPECT_FALSE(shown->searchField(1)->clearAction()->isVisible());
}

TEST_F(CustomInstrumentsDialogTest, ANewTypeOpensSelectedAndSaveStoresItExactly) {
    // The class starts with Bass and Kick. Drums and Room hold Kick too, so leaving it in would
    // make Save ask a question first.
    stores.classes->instruments[1].types = {test::builtIn(u"Bass"_s)};
    open(1);
    switchTab(1);
    press(dialog(), u"addNew"_s);
    ASSERT_EQ(rows(1).size(), 4u);
    Row *added = rows(1).front();
    // Custom 1 is taken, so 2 is the first free number; the type called "custom 3" does not push
    // the proposal to 4.
    EXPECT_EQ(added->type().name, u"Custom 2"_s);
    EXPECT_TRUE(added->checkbox()->value());
    ASSERT_TRUE(spinUntil([&] { return added->nameField()->hasFocus(); }));
    EXPECT_EQ(added->nameField()->selectedText(), u"Custom 2"_s) << "typing replaces the proposed name";
    QTest::keyClicks(added->nameField(), u"Shaker"_s);

    // Save ends the editing first, so the typed name is the one stored.
    press(dialog(), u"save"_s);
    ASSERT_TRUE(spinUntil([&] { return closed(); }));
    // A new type leads the rows of its tab but goes to the end of the catalogue.
    const InstrumentType &stored = stores.catalogue->instrumentTypes.back();
    EXPECT_EQ(stored.name, u"Shaker"_s);
    EXPECT_TRUE(stored.isCustom);
    EXPECT_EQ(stores.classIds(1), (QStringList{u"Bass"_s, stored.id}));
    ASSERT_TRUE(spinUntil([&] { return stores.storedCustomTypes().contains(u"Shaker"_s); }));
    // Only custom types are written, in the order of the catalogue: the three that were there and
    // then the new one, with none of the five default types.
    EXPECT_EQ(stores.storedCustomTypes(),
              uR"([{"id":"c1","name":"Custom 1","isCustom":true},{"id":"c3","name":"custom 3","isCustom":true},)"
              uR"({"id":"amb","name":"Ambi","isCustom":true},{"id":")"_s +
                  stored.id + uR"(","name":"Shaker","isCustom":true}])"_s);
}

TEST_F(CustomInstrumentsDialogTest, ASaveTheStoreCannotWriteIsShownAndTheDialogStays) {
    struct Case {
        const char *what;
        bool newType;
        bool stays;
    };
    // Ticks alone change the class and write nothing under the failing key, so the second case
    // closes although that key still refuses.
    for (const Case &c : {Case{"a new type to store", true, true}, Case{"only ticks, nothing to store", false, false}}) {
        SCOPED_TRACE(c.what);
        // The failure's bar stays until the clock moves.
        test::FakeClock manual{test::FakeClock::Mode::manual};
        // The context keeps a bare pointer to a clock that lives for one round, so each way out of
        // the round sets it back to null.
        stores.context.clock = &manual;
        stores.preferences->failOn = QString::fromLatin1(InstrumentTypeNotifier::storageKey);
        // Nothing ticked here that another class has: no question before the save.
        stores.classes->instruments[1].types = {test::builtIn(u"Bass"_s)};
        open(1);
        if (c.newType) {
            switchTab(1);
            press(dialog(), u"addNew"_s);
            ASSERT_TRUE(spinUntil([&] { return rows(1).front()->nameField()->hasFocus(); }));
            QTest::keyClicks(rows(1).front()->nameField(), u"Shaker"_s);
        } else {
            QTest::mouseClick(row(0, u"HiHat"_s)->checkbox(), Qt::LeftButton);
        }
        press(dialog(), u"save"_s);
        if (!c.stays) {
            ASSERT_TRUE(spinUntil([&] { return closed(); }));
            EXPECT_EQ(stores.classIds(1), (QStringList{u"Bass"_s, u"HiHat"_s}));
            // Widgets waiting for their deletion go now, ahead of the clock, which ends with this
            // round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            stores.context.clock = nullptr;
            continue;
        }
        ASSERT_TRUE(spinUntil([&] { return shownSnackBar(dialog()) != nullptr; }));
        EXPECT_EQ(shownSnackBar(dialog())->text(), u"The preferences could not be written."_s);
        // Gives a call that is about to end the chance to do so; without this turn of the loop
        // closed() could be false merely because it was asked too early.
        QCoreApplication::processEvents();
        EXPECT_FALSE(closed());
        EXPECT_TRUE(dialog()->isVisible());
        EXPECT_EQ(shownNames(1).front(), u"Shaker"_s) << "the edits stay for another try";

        // With the failure lifted the same Save goes through. No field is touched in between, so
        // the name stored is the one typed before the failed try.
        stores.preferences->failOn.clear();
        press(dialog(), u"save"_s);
        ASSERT_TRUE(spinUntil([&] { return closed(); }));
        EXPECT_TRUE(stores.storedCustomTypes().contains(u"Shaker"_s));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stores.context.clock = nullptr;
    }
}

TEST_F(CustomInstrumentsDialogTest, ARenameEndedByClickingSaveIsSaved) {
    stores.classes->instruments[1].types = {test::builtIn(u"Bass"_s)};
    open(1);
    Row *hihat = row(0, u"HiHat"_s);
    hihat->nameField()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(spinUntil([&] { return hihat->nameField()->hasFocus(); }));
    hihat->nameField()->selectAll();
    // No Enter follows: the click on Save is what ends the editing.
    QTest::keyClicks(hihat->nameField(), u"Hats"_s);
    press(dialog(), u"save"_s);
    ASSERT_TRUE(spinUntil([&] { return closed(); }));
    EXPECT_EQ(stores.catalogue->instrumentTypes[2].name, u"Hats"_s);
    EXPECT_TRUE(stores.storedCustomTypes().isEmpty()) << "a default type's name lives in the running app only";
}

TEST_F(CustomInstrumentsDialogTest, AnEmptyNameGivesTheShownNameOrTheId) {
    open(0);
    // Two blanks count as an empty name. The row showed "Backing Vocal" before, so the small v
    // expected below proves that the id was put in and not the old name.
    rename(row(0, u"Backing vocal"_s), u"  "_s);
    EXPECT_EQ(dialog()->state().pendingName(u"Backing vocal"_s), u"Backing vocal"_s) << "a default row takes its id";
    EXPECT_EQ(row(0, u"Backing vocal"_s)->nameField()->text(), u"Backing vocal"_s);

    switchTab(1);
    rename(row(1, u"c3"_s), QString());
    EXPECT_EQ(dialog()->state().pendingName(u"c3"_s), u"custom 3"_s) << "a custom row keeps its name";
    EXPECT_EQ(row(1, u"c3"_s)->nameField()->text(), u"custom 3"_s);
}

TEST_F(CustomInstrumentsDialogTest, ADuplicateNameIsRejectedAndTheFieldShowsTheOldOneAgain) {
    open(0);
    switchTab(1);
    // Trimmed and compared without regard to case, this collides with Kick, a default type on the
    // other tab. The message quotes the trimmed text as it was typed, with a small k.
    rename(row(1, u"c1"_s), u"   kick   "_s);
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertText(u"title"_s), u"Duplicate detected"_s);
    EXPECT_EQ(alertText(u"message"_s), u"\u201Ckick\u201D is already in use"_s);
    EXPECT_FALSE(button(alert(), u"cancel"_s)->isVisible());
    EXPECT_EQ(button(alert(), u"confirm"_s)->label(), u"Close"_s);
    EXPECT_TRUE(dialog()->duplicateDialogOpen());

    dialog()->save();
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed()) << "Save waits for the duplicate dialog";

    // Turns null when the alert is deleted, which the wait below looks for along with the dialog's
    // own flag.
    QPointer<ConfirmationDialog> duplicate = alert();
    press(duplicate, u"confirm"_s);
    ASSERT_TRUE(spinUntil([&] { return duplicate.isNull() && !dialog()->duplicateDialogOpen(); }));
    Row *c1 = row(1, u"c1"_s);
    EXPECT_EQ(c1->nameField()->text(), u"Custom 1"_s);
    // Typing three blanks, kick and three more blanks left the caret at 10, but "Custom 1" has
    // only eight characters.
    EXPECT_EQ(c1->nameField()->cursorPosition(), 8) << "the caret clamped to the restored name";
    EXPECT_EQ(dialog()->state().pendingName(u"c1"_s), u"Custom 1"_s);
    EXPECT_EQ(stores.catalogue->instrumentTypes[5].name, u"Custom 1"_s);
}

// The delete confirmation is the shared alert; each way out of it.
TEST_F(CustomInstrumentsDialogTest, DeletingACustomTypeWaitsForItsConfirmation) {
    const struct {
        const char *name;
        std::function<void(ConfirmationDialog &)> act;
        bool deleted;
    } cases[] = {
        {"Confirm", [](ConfirmationDialog &alert) { QTest::mouseClick(alert.findChild<ZeltaTextButton *>(u"confirm"_s), Qt::LeftButton); }, true},
        {"Cancel", [](ConfirmationDialog &alert) { QTest::mouseClick(alert.findChild<ZeltaTextButton *>(u"cancel"_s), Qt::LeftButton); }, false},
        {"click outside", [](ConfirmationDialog &alert) { QTest::mouseClick(&alert, Qt::LeftButton, {}, QPoint(4, 4)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(0);
        switchTab(1);
        // Renamed first, so that the question below has to quote the name pending in the dialog
        // and not Ambi, which the catalogue still holds.
        rename(row(1, u"amb"_s), u"Room Tone"_s);
        ASSERT_EQ(row(1, u"amb"_s)->type().name, u"Room Tone"_s);
        QTest::mouseClick(row(1, u"amb"_s)->deleteButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForAlert());
        EXPECT_EQ(alertText(u"title"_s), u"Delete custom instrument"_s);
        EXPECT_EQ(alertText(u"message"_s), u"Are you sure you want to delete \u201CRoom Tone\u201D?"_s);
        EXPECT_EQ(button(alert(), u"confirm"_s)->width(), 100);
        QPointer<ConfirmationDialog> shown = alert();
        c.act(*shown);
        ASSERT_TRUE(spinUntil([&] { return shown.isNull(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(row(1, u"amb"_s) == nullptr, c.deleted);
        EXPECT_EQ(dialog()->state()._deletedCustomIds.contains(u"amb"_s), c.deleted);
        EXPECT_EQ(stores.catalogue->instrumentTypes.size(), 8u) << "the catalogue changes only at Save";
        // Leaving by cancel() throws away the rename and the deletion, so the next round finds amb
        // again under its old name.
        dialog()->cancel();
        // Waits for the deletion as well as the end of the call, or the next open() could find the
        // old dialog.
        ASSERT_TRUE(spinUntil([&] { return closed() && dialog() == nullptr; }));
    }
}

TEST_F(CustomInstrumentsDialogTest, ConflictsAskFirstAndYesTakesTheTypeFromTheOtherClassesOnly) {
    open(0);
    // Drums ticks Kick, which Bass and Room hold.
    press(dialog(), u"save"_s);
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertText(u"title"_s), u"Instrument already assigned"_s);
    // Both other holders of Kick appear in one question. Snare and c1 are ticked here too but are
    // held by no other class, so they are not mentioned.
    EXPECT_EQ(alertText(u"message"_s), u"\u201CKick\u201D in Bass, Room\nMove it to Drums category?"_s);
    EXPECT_TRUE(alert()->findChild<QLabel *>(u"message"_s)->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(button(alert(), u"cancel"_s)->label(), u"Cancel"_s);
    EXPECT_EQ(button(alert(), u"confirm"_s)->label(), u"Yes"_s);

    QPointer<ConfirmationDialog> first = alert();
    press(first, u"cancel"_s);
    ASSERT_TRUE(spinUntil([&] { return first.isNull(); }));
    // If cancelling the question let the save go on, this turn of the loop would let that show in
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed());
    EXPECT_NE(dialog(), nullptr) << "the dialog stays open with its edits";
    EXPECT_EQ(stores.classIds(1), (QStringList{u"Bass"_s, u"Kick"_s}));
    EXPECT_EQ(stores.classIds(2), (QStringList{u"Kick"_s, u"amb"_s}));

    press(dialog(), u"save"_s);
    ASSERT_TRUE(waitForAlert());
    press(alert(), u"confirm"_s);
    ASSERT_TRUE(spinUntil([&] { return closed(); }));
    EXPECT_EQ(stores.classIds(0), (QStringList{u"Kick"_s, u"Snare"_s, u"c1"_s}));
    // Kick is taken out and the rest stays: Bass and Kick become Bass, and in class 2 Kick and amb
    // become amb.
    EXPECT_EQ(stores.classIds(1), QStringList{u"Bass"_s});
    EXPECT_EQ(stores.classIds(2), QStringList{u"amb"_s});
}

TEST_F(CustomInstrumentsDialogTest, CancelOrAClickOutsideDiscardsEveryEdit) {
    // The dialog widget reaches beyond its content of 460 by 560, so a point near its corner lies
    // on the dialog but outside the content.
    const struct {
        const char *name;
        std::function<void(CustomInstrumentsDialog &)> close;
    } cases[] = {
        {"Cancel", [](CustomInstrumentsDialog &dialog) { QTest::mouseClick(dialog.findChild<ZeltaTextButton *>(u"cancel"_s), Qt::LeftButton); }},
        {"click outside", [](CustomInstrumentsDialog &dialog) { QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(4, 4)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(0);
        // Takes off a tick, then renames one type and adds another. The checks after closing look
        // for a trace of each in the class ids, the catalogue and the stored custom types.
        QTest::mouseClick(row(0, u"Kick"_s)->checkbox(), Qt::LeftButton);
        rename(row(0, u"Snare"_s), u"Snare Top"_s);
        switchTab(1);
        press(dialog(), u"addNew"_s);
        c.close(*dialog());
        ASSERT_TRUE(spinUntil([&] { return closed() && dialog() == nullptr; }));
        EXPECT_EQ(stores.classIds(0), (QStringList{u"Kick"_s, u"Snare"_s, u"c1"_s}));
        EXPECT_EQ(stores.catalogue->instrumentTypes.size(), 8u);
        EXPECT_EQ(stores.catalogue->instrumentTypes[1].name, u"Snare"_s);
        EXPECT_TRUE(stores.storedCustomTypes().isEmpty());
    }
}

TEST_F(CustomInstrumentsDialogTest, DraggingAHandleReordersTheTickedTypes) {
    open(0);
    QTest::mouseClick(row(0, u"HiHat"_s)->checkbox(), Qt::LeftButton);
    ASSERT_EQ(shownNames(0).mid(0, 3), (QStringList{u"Kick"_s, u"Snare"_s, u"HiHat"_s}));
    // Moves a row by whole row heights, up for a negative count. The events go straight to the
    // handle in its own coordinates, so they arrive even when the point lies far outside it.
    const auto drag = [&](const QString &id, int byRows) {
        Row *moved = row(0, id);
        DragHandle *handle = moved->handle();
        const QPoint start = handle->rect().center();
        const QPoint end = start + QPoint(0, byRows * moved->height());
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // The first move goes half the way and starts the drag, which lets the surface be checked
        // before the second move reaches the target.
        QTest::mouseMove(handle, start + QPoint(0, byRows * moved->height() / 2));
        ASSERT_NE(dialog()->list(0)->dragSurface(), nullptr) << "the row rides on a surface while dragged";
        QTest::mouseMove(handle, end);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
        // The old row is only compared by its address here, as it may be deleted by now.
        ASSERT_TRUE(spinUntil([&] { return row(0, id) != moved; })) << "the moved row starts afresh";
    };
    drag(u"HiHat"_s, -2);
    EXPECT_EQ(idsOf(dialog()->state()._selectedDefaultTypes), (QStringList{u"HiHat"_s, u"Kick"_s, u"Snare"_s}));
    // From index 0, four rows down is the last of the five rows, past the three ticked ones, so
    // the drop is held to index 2.
    drag(u"HiHat"_s, 4);
    EXPECT_EQ(idsOf(dialog()->state()._selectedDefaultTypes), (QStringList{u"Kick"_s, u"Snare"_s, u"HiHat"_s}))
        << "below the unticked rows it becomes the last ticked one";
    EXPECT_EQ(shownNames(0).mid(3), (QStringList{u"Bass"_s, u"Backing Vocal"_s}));
}

// The dragged row rises onto its surface in 200 ms on the clock, from the press of its handle.
TEST_F(CustomInstrumentsDialogTest, ADraggedRowRisesOnItsSurfaceOnTheClock) {
    test::FakeClock manual{test::FakeClock::Mode::manual};
    stores.context.clock = &manual;
    open(0);
    ReorderableTypeList *list = dialog()->list(0);
    DragHandle *handle = row(0, u"Kick"_s)->handle();
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Six pixels are enough to start the drag without reaching the next row.
    QTest::mouseMove(handle, start + QPoint(0, 6));
    ASSERT_NE(list->dragSurface(), nullptr);
    // Still zero, because the clock has not moved since the press.
    EXPECT_EQ(list->dragLift(), 0.0);
    manual.advance(std::chrono::milliseconds(100));
    // Halfway through the 200 ms only a value strictly between the ends is asked for, so the curve
    // of the rise may change without breaking this.
    EXPECT_GT(list->dragLift(), 0.0);
    EXPECT_LT(list->dragLift(), 1.0);
    manual.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(list->dragLift(), 1.0);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, 6));
    // Checked without a wait: the surface has to be gone as soon as the button is released,
    // whatever the clock says.
    EXPECT_EQ(list->dragSurface(), nullptr);
    press(dialog(), u"cancel"_s);
    ASSERT_TRUE(spinUntil([&] { return closed(); }));
    // The clock is local to this test and ends before the fixture's window and stores. The closed
    // dialog has to be deleted, and the context's pointer cleared, while it still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stores.context.clock = nullptr;
}

} // namespace
} // namespace kavrin
