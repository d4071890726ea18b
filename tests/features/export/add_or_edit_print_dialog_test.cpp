/*
 * Drives the add-or-edit print dialog through real widget clicks and key presses and checks what
 * reaches the print, the model's list and the stored favourites. The fixture seeds export
 * categories and session tracks, and a test calls open() with no index for a new print or with an
 * index to edit a stored one. That call sets the shared dialog pointer, which the lookup, tick and
 * footer helpers dereference, so open() has to come first. The tests cover the ways out:
 * confirming, cancelling, and leaving by an outside click or Escape. Edits go straight into the
 * print object the dialog holds, so the tests compare pointers as well as values to tell a live
 * object from a copy.
 */
#include "features/export/internal/add_or_edit_print_dialog.h"

#include "features/export/internal/print_controls.h"
#include "features/export/internal/print_dialogs.h"
#include "log_capture.h"
#include "prints_rig.h"
#include "run_task.h"
#include "screenshot.h"
#include "ui/shell/popup_backdrop.h"
#include "ui/shell/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The print dialog over a page of the root navigator, with the export categories Drums (ticked,
// fed by "Drum Bus") and Bass, and the session tracks Kick (in a folder, ticked), Snare and Bass.
class PrintDialogTest : public test::PrintsRig {
protected:
    // The session tracks and categories are set before any dialog exists, because a new print is
    // built from them at opening.
    PrintDialogTest() {
        auto drums = ExportCategory::create({.categoryName = u"Drums"_s, .id = u"drums"_s, .color = 0xFF0000CC,
                                             .routeOutput = RouteOutput{u"Drum Bus"_s, u"bus"_s}, .selected = true});
        auto bass = ExportCategory::create({.categoryName = u"Bass"_s, .id = u"bass"_s});
        categories->setAllCategories(std::make_shared<ExportCategoryList>(ExportCategoryList{drums, bass}));
        TrackModel kick = test::printTrack(u"Kick"_s);
        // The parent is set only so that a test can see it missing from the print's own track.
        kick.parent = u"Drum Folder"_s;
        model->sessionTracks = {kick, test::printTrack(u"Snare"_s, false), test::printTrack(u"Bass"_s, false)};
        page = place(new QWidget);
    }

    // Without an index the dialog builds a new print; with one it edits the print at that
    // zero-based position. The dialog is taken from the top of the root navigator once events have
    // settled, so it is found there even when another pop-up lies below it.
    AddOrEditPrintDialog *open(std::optional<int> index = std::nullopt) {
        test::runTask(showAddOrEditPrintDialog(page, context, index));
        settle();
        dialog = qobject_cast<AddOrEditPrintDialog *>(root.top().widget);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // Looks up a descendant by object name and type, and yields null when either does not match.
    // The default QWidget type suits tests that only need visibility or a click target.
    template <typename W = QWidget>
    W *find(const QString &name) const {
        return dialog->findChild<W *>(name);
    }

    // What the picker does for a track row: flip the print's own track and report the change.
    void tickTrack(const QString &name, bool selected = true) {
        // The flag is changed on the dialog's print directly, so rebuild() is needed before the
        // footer and the confirm button show the new count.
        for (TrackModel &track : dialog->print()->tracks) {
            if (track.name == name) {
                track.selected = selected;
            }
        }
        dialog->rebuild();
        settle();
    }
    // Works like tickTrack, but on the print's own category objects. A name that matches nothing
    // changes no flag, and the dialog is still rebuilt.
    void tickCategory(const QString &name, bool selected = true) {
        for (const auto &category : *dialog->print()->categories) {
            if (category->categoryName == name) {
                category->selected = selected;
            }
        }
        dialog->rebuild();
        settle();
    }

    QString footer() const { return find<QLabel>(u"selectedCount"_s)->text(); }
    ZeltaTextButton *confirmButton() const { return find<ZeltaTextButton>(u"confirm"_s); }

    // A closed dialog may be already deleted or only hidden and awaiting deletion, so either state
    // counts. The null check must come first, since it guards the call to isVisible().
    bool closed() const { return dialog.isNull() || !dialog->isVisible(); }

    // Initialised before the constructor body runs, which is what lets the body fill the
    // categories through it.
    std::shared_ptr<ExportLocalData> categories = providers.read(exportCategoriesProvider);
    QWidget *page = nullptr;
    // A QPointer resets itself to null when the dialog is destroyed, so closed() can be asked
    // after the dialog has gone.
    QPointer<AddOrEditPrintDialog> dialog;
};

// Keeps the order of the tracks, so a comparison checks the order as well as the names.
std::vector<QString> trackNames(const PrintModel &print) {
    std::vector<QString> names;
    for (const TrackModel &track : print.tracks) {
        names.push_back(track.name);
    }
    return names;
}

TEST_F(PrintDialogTest, CreatesTheNextPrintFromTheSessionWithoutAddingIt) {
    for (const QString &name : {u"A"_s, u"B"_s, u"C"_s}) {
        add({.name = name});
    }
    test::LogCapture logs;
    open();
    const auto &print = dialog->print();
    // The three stored prints give the new one the number 3 + 1 = 4 in its name, while its index
    // is zero-based and so is 3.
    EXPECT_EQ(print->name, u"Print 4"_s);
    EXPECT_EQ(print->index, 3);
    EXPECT_EQ(print->format.channel, Channel::stereo);
    EXPECT_FALSE(print->format.individualTracks);
    EXPECT_TRUE(print->isSetSoloExport);
    EXPECT_TRUE(print->selected);
    EXPECT_FALSE(print->favorite);
    EXPECT_FALSE(print->fromShortcut);
    EXPECT_TRUE(logs.contains(u"newPrint: Print 4 - 2"_s));

    EXPECT_EQ(trackNames(*print), (std::vector<QString>{u"Kick"_s, u"Snare"_s, u"Bass"_s}));
    // The session's Kick sits in "Drum Folder", so an empty parent here shows that the print holds
    // a changed copy and not the session's track.
    EXPECT_TRUE(print->tracks.front().parent.isEmpty()) << "tracks are copies";
    ASSERT_EQ(print->categories->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // This compares pointers: equal names on distinct objects mean that a tick in the print
        // cannot alter the export category.
        EXPECT_NE(print->categories->at(i), categories->categories().at(i)) << "categories are copies";
        EXPECT_EQ(print->categories->at(i)->categoryName, categories->categories().at(i)->categoryName);
    }
    EXPECT_EQ(model->prints().size(), 3u) << "a new print joins the list only on confirm";

    EXPECT_EQ(dialog->windowTitle(), u"Create custom print"_s);
    EXPECT_EQ(find<QLabel>(u"title"_s)->text(), u"Create custom print"_s);
    EXPECT_EQ(confirmButton()->label(), u"Create print"_s);
    auto *name = find<QLineEdit>(u"printName"_s);
    EXPECT_EQ(name->text(), u"Print 4"_s);
    EXPECT_EQ(name->placeholderText(), u"Insert print name"_s);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(find(u"printTimelineSection"_s)->isVisible(), false);
    EXPECT_EQ(dialog->content()->width(), AddOrEditPrintDialog::kWidth);
}

TEST_F(PrintDialogTest, FooterCountsTheSelectedTracksAndConfirmWaitsForOne) {
    open();
    // Kick starts ticked in the session, so all three tracks are cleared to make the first case
    // count from zero.
    for (const QString &name : {u"Kick"_s, u"Snare"_s, u"Bass"_s}) {
        tickTrack(name, false);
    }
    struct Case {
        std::vector<QString> ticked;
        QString footer;
        bool confirmable;
    };
    const Case cases[] = {
        {{}, u"Selected: 0 tracks"_s, false},
        {{u"Snare"_s}, u"Selected: 1 track"_s, true},
        {{u"Snare"_s, u"Bass"_s}, u"Selected: 2 tracks"_s, true},
    };
    // Ticks carry over from one case to the next. The third case ticks Snare again, which changes
    // nothing, and adds Bass, so the footer reads 2 and not 3.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.footer.toStdString());
        for (const QString &name : c.ticked) {
            tickTrack(name);
        }
        EXPECT_EQ(footer(), c.footer);
        EXPECT_EQ(confirmButton()->variant(),
                  c.confirmable ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
        if (!c.confirmable) {
            click(confirmButton());
            EXPECT_FALSE(closed()) << "the disabled confirm does nothing";
            EXPECT_EQ(model->prints().size(), 0u);
        }
    }
    test::saveScreenshot(*dialog, u"print-dialog.png"_s);

    // The dialog is still open from the last case, with Snare and Bass ticked. The confirmed print
    // keeps all three tracks, as the ticks mark a choice and do not filter the list.
    click(confirmButton());
    EXPECT_TRUE(closed());
    ASSERT_EQ(model->prints().size(), 1u);
    EXPECT_EQ(model->prints().front()->name, u"Print 1"_s);
    EXPECT_EQ(trackNames(*model->prints().front()).size(), 3u);
    EXPECT_TRUE(storedFavoriteNames().empty());
    EXPECT_FALSE(storedFavorites().is_null()) << "confirm writes the favourites even when there are none";
}

// The prints changed under an open edit (a new session was read): the dialog closes and the user
// reads why over whatever stays open, the window or a pop-up the dialog was opened from, never on
// the dialog that is going.
TEST_F(PrintDialogTest, AConfirmThatFindsNoPrintShowsWhyOverWhatStaysOpen) {
    for (const bool overPopup : {false, true}) {
        SCOPED_TRACE(overPopup ? "over a pop-up" : "over the window");
        auto presenter = std::make_shared<SnackBarPresenter>(root, clock);
        context.errorPresenter = presenter;
        // Each round starts from an empty list, so the print added next is at index 0, the one
        // that open(0) edits.
        model->clearPrintsQuietly();
        add({.name = u"Vocals"_s});
        QPointer<PopupBackdrop> below;
        // The pop-up has to be shown before the dialog so that it lies underneath and stays open
        // when the dialog closes.
        if (overPopup) {
            below = new PopupBackdrop(new QLabel(u"Print settings"_s));
            root.showPopup(below);
            settle();
        }
        open(0);
        // Emptying the list after opening makes the dialog's index 0 stale, which leads to the
        // message about print 0 and 0 prints when confirm is clicked.
        model->clearPrintsQuietly();
        click(confirmButton());

        EXPECT_TRUE(closed());
        QLabel *bar = presenter->bar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), u"Cannot update print 0: there are 0 prints"_s);
        EXPECT_TRUE(bar->isVisible());
        // The window that hosts the bar tells where it is shown: the pop-up when there is one,
        // otherwise the root. The cast gives both branches of the conditional one pointer type.
        EXPECT_EQ(bar->window(), overPopup ? static_cast<QWidget *>(below.data()) : &root);
        // In the round without a pop-up this pointer is null. In the other round the pop-up is
        // closed here so that it does not outlive its case.
        if (below) {
            below->reject();
            settle();
        }
        context.errorPresenter = errors;
    }
}

TEST_F(PrintDialogTest, CancelPutsBackTheCopyTakenAtOpening) {
    // A print ahead of the edited one puts the edit at index 1, so the test also shows that Cancel
    // restores the right position.
    add({.name = u"First"_s});
    auto print = add({.name = u"Vocals"_s,
                      .tracks = {test::printTrack(u"Kick"_s), test::printTrack(u"Snare"_s, false)},
                      .categorySelected = false});
    print->fromShortcut = true;
    print->selectionTimeline = Json{{"start", "00:00:01:00"}};
    // This category is not among the export categories Drums and Bass, so opening the dialog
    // removes it from the print.
    print->categories->push_back(ExportCategory::create({.categoryName = u"Deleted"_s, .id = u"gone"_s}));
    open(1);
    EXPECT_EQ(dialog->windowTitle(), u"Edit print"_s);
    EXPECT_EQ(confirmButton()->label(), u"Save"_s);
    // The picker then adds the export categories the print lacks.
    EXPECT_TRUE(std::none_of(print->categories->begin(), print->categories->end(),
                             [](const auto &category) { return category->categoryName == u"Deleted"_s; }))
        << "a category no longer exported leaves the stored print at once";

    auto *name = find<QLineEdit>(u"printName"_s);
    // Selecting the whole text first makes the typed name replace the old one.
    name->selectAll();
    QTest::keyClicks(name, u"Renamed"_s);
    QTest::mouseClick(find(u"printModeSwitch"_s), Qt::LeftButton, {},
                      dialog->findChild<PrintModeSwitch *>()->segmentRect(1).center().toPoint());
    tickTrack(u"Kick"_s, false);
    tickTrack(u"Snare"_s);
    tickCategory(u"Drums"_s);
    // The stored object already carries the edits before any button is clicked, which is why
    // Cancel needs a copy to go back to.
    EXPECT_EQ(print->name, u"Renamed"_s);
    EXPECT_FALSE(print->isSetSoloExport);

    click(find(u"cancel"_s));
    EXPECT_TRUE(closed());
    const auto restored = model->prints().at(1);
    // Cancel swaps the list entry for another object, so the pointer held from add() still refers
    // to the edited print and the restored one must be read from the model again.
    EXPECT_NE(restored, print) << "the copy taken at opening, not the edited object";
    EXPECT_EQ(restored->name, u"Vocals"_s);
    EXPECT_TRUE(restored->isSetSoloExport);
    EXPECT_TRUE(restored->tracks.at(0).selected);
    EXPECT_FALSE(restored->tracks.at(1).selected);
    EXPECT_TRUE(restored->fromShortcut);
    ASSERT_TRUE(restored->selectionTimeline.has_value());
    EXPECT_EQ(*restored->selectionTimeline, (Json{{"start", "00:00:01:00"}}));
    // A size of 1 shows that the copy was taken after "Deleted" was dropped, and that it holds
    // none of the categories added later for the picker.
    ASSERT_EQ(restored->categories->size(), 1u) << "the removed category stays removed";
    EXPECT_FALSE(restored->categories->front()->selected) << "category ticks as at opening";
    EXPECT_TRUE(storedFavorites().is_null()) << "Cancel leaves the stored favourites alone";
}

TEST_F(PrintDialogTest, ClosingWithoutAButtonKeepsEditsAndDropsANewPrint) {
    // The dialog widget reaches beyond its content panel, so a click at (3, 3) near its corner
    // lands outside the panel.
    const std::vector<std::pair<const char *, std::function<void(AddOrEditPrintDialog *)>>> ways{
        {"outside", [](AddOrEditPrintDialog *d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3)); }},
        {"escape", [](AddOrEditPrintDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
    };
    auto print = add({.name = u"Vocals"_s, .favorite = true});
    for (const auto &[way, leave] : ways) {
        SCOPED_TRACE(way);
        open(0);
        // The focused name opens selected whole.
        QTest::keyClick(find<QLineEdit>(u"printName"_s), Qt::Key_End);
        // The End key has dropped the selection, so the text is appended: "Vocals" becomes "Vocals
        // 2".
        QTest::keyClicks(find<QLineEdit>(u"printName"_s), u" 2"_s);
        leave(dialog);
        settle();
        EXPECT_TRUE(closed());
        // The same object is still in the list, so the edit was kept in place and no copy was put
        // back.
        EXPECT_EQ(model->prints().at(0), print);
        EXPECT_EQ(print->name, u"Vocals 2"_s);
        // Restores the name so that the next way of leaving starts from "Vocals" again and does
        // not end at "Vocals 2 2".
        print->name = u"Vocals"_s;

        // The same exit from a new print must leave the list at one entry, since only confirm
        // appends.
        open();
        leave(dialog);
        settle();
        EXPECT_TRUE(closed());
        EXPECT_EQ(model->prints().size(), 1u);
    }
    EXPECT_TRUE(storedFavorites().is_null()) << "only confirm rewrites the favourites";
}

TEST_F(PrintDialogTest, ConfirmAddsFavouritesAndRewritesTheStoredOnes) {
    auto kept = add({.name = u"Kept"_s, .favorite = true});
    // With no category ticked, the favourite row is absent for this print until the first case
    // ticks Drums.
    auto other = add({.name = u"Other"_s, .categorySelected = false});
    struct Case {
        const char *name;
        int index;
        bool tickCategory;
        bool clickFavorite;
        std::vector<std::string> stored;
        std::size_t favoritesAdded;
    };
    // The cases run in order on the same two prints, so each relies on the one before: Other is a
    // favourite in the second only because the first made it one, and it alone remains stored once
    // Kept is cleared.
    const Case cases[] = {
        // Ticking a category shows the row; the box then makes it a favourite.
        {"make Other a favourite", 1, true, true, {"Kept", "Other"}, 1},
        // Appended again on every confirm of a favourite.
        {"save Other again", 1, false, false, {"Kept", "Other"}, 1},
        {"clear Kept", 0, false, true, {"Other"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = model->favoritePrints().size();
        // A fresh capture for each round, started before opening, keeps a message logged in an
        // earlier round from satisfying this one.
        test::LogCapture logs;
        open(c.index);
        if (c.tickCategory) {
            const QWidget *row = find(u"favoriteRow"_s);
            EXPECT_TRUE(row == nullptr || !row->isVisible()) << "no ticked category, no favourite row";
            tickCategory(u"Drums"_s);
        }
        ASSERT_TRUE(find(u"favoriteRow"_s)->isVisible());
        if (c.clickFavorite) {
            click(find(u"favorite"_s));
        }
        click(confirmButton());
        EXPECT_TRUE(closed());
        EXPECT_EQ(storedFavoriteNames(), c.stored);
        // Measures growth within the round. Clearing Kept must leave the size as it was: a smaller
        // size would wrap around in the unsigned subtraction and fail the check.
        EXPECT_EQ(model->favoritePrints().size() - before, c.favoritesAdded);
        EXPECT_EQ(logs.contains(u"new favorite print added: true"_s), c.favoritesAdded == 1);
    }
    // Three confirmed edits leave the same two objects in the same order, so saving an edit
    // neither replaces nor duplicates a print.
    EXPECT_EQ(model->prints(), (ExportDataModel::Prints{kept, other}));
}

TEST_F(PrintDialogTest, ATickInANewPrintReachesNoOtherPrint) {
    auto stored = add({.name = u"Stored"_s, .categorySelected = std::nullopt});
    // Gives the stored print its own copy of Bass, the category ticked below, so that a shared
    // object would show up as a tick in the wrong place.
    stored->categories = std::make_shared<ExportCategoryList>(ExportCategoryList{categories->categories().at(1)->copyWith()});
    open();
    tickCategory(u"Bass"_s);
    // Confirm needs at least one selected track, so this makes sure that the button is enabled.
    tickTrack(u"Kick"_s);
    click(confirmButton());
    ASSERT_EQ(model->prints().size(), 2u);
    EXPECT_FALSE(categories->categories().at(1)->selected) << "the export category itself";
    EXPECT_FALSE(stored->categories->front()->selected);
    // Another new print is built from the export categories, so its Bass would come up ticked if
    // the first dialog had written through to them.
    open();
    EXPECT_FALSE(dialog->print()->categories->at(1)->selected) << "a later new print";
}

TEST_F(PrintDialogTest, SubtitleAndTypeFollowTheDaw) {
    open();
    const std::pair<Daw, QString> cases[] = {
        {Daw::protools, u"Select tracks from the list below or select them directly in your Pro Tools session"_s},
        {Daw::logicpro, u"Select tracks from the list below or select them directly in your Logic Pro project"_s},
    };
    for (const auto &[daw, subtitle] : cases) {
        SCOPED_TRACE(enumName(daw).toStdString());
        // The DAW changes while the dialog is open, so the subtitle has to follow without a
        // reopening.
        utility->setDawSession(daw);
        settle();
        EXPECT_EQ(find<QLabel>(u"subtitle"_s)->text(), subtitle);
    }
}

TEST_F(PrintDialogTest, HeightFollowsTheWindowWithinItsBounds) {
    // The height is the window's less 48, held between 620 and 900: 700 gives 652, while 668 and
    // 948 land exactly on the two bounds. A window of 500 still gets 620, more than its own
    // height.
    const std::pair<int, int> cases[] = {{500, 620}, {668, 620}, {700, 652}, {948, 900}, {1400, 900}};
    for (const auto &[window, height] : cases) {
        EXPECT_EQ(AddOrEditPrintDialog::heightFor(window), height) << window;
    }
}

TEST_F(PrintDialogTest, TimecodeEditsReachThePrint) {
    add({.name = u"Vocals"_s});
    model->prints().front()->startTime = u"00:00:01:00"_s;
    open(0);
    auto *start = find<QLineEdit>(u"startTimecode"_s);
    EXPECT_EQ(start->text(), u"00:00:01:00"_s);
    // setText emits textChanged but not textEdited, so a dialog that listened only for the latter
    // would fail here. The print is checked without a confirm, as timecodes are written to it at
    // once.
    start->setText(u"00:00:02:00"_s);
    find<QLineEdit>(u"stopTimecode"_s)->setText(u"00:01:00:00"_s);
    EXPECT_EQ(dialog->print()->startTime, u"00:00:02:00"_s);
    EXPECT_EQ(dialog->print()->stopTime, u"00:01:00:00"_s);
}

} // namespace
} // namespace kavrin
