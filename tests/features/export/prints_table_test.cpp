/*
 * Drives PrintsTable with mouse and key events in a shown window, then checks what the cells
 * display against what reached the export model and the preferences. A test normally adds its
 * prints, calls open(), and acts through click() or typeName(), which let queued events run before
 * anything is read. Cells are looked up by object name inside the print's row at each use, so a
 * check after a rebuild doesn't rest on an old widget pointer. The breakdown panels follow the
 * rig's manual clock, which a test has to advance itself.
 */
#include "features/export/internal/prints_table.h"

#include "features/export/internal/delete_confirmation.h"
#include "prints_rig.h"
#include "screenshot.h"
#include "features/export/internal/add_or_edit_print_dialog.h"
#include "ui/shell/placeholder_page.h"

#include <QLineEdit>
#include <QTextDocument>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::PrintRow;
using test::printTrack;

class PrintsTableTest : public test::PrintsRig {
protected:
    // Pushes a new page on each call. A test that opens more than once deletes the old table
    // first, so that one table at a time answers for the model.
    PrintsTable *open() { return table = place(new PrintsTable(context)); }

    QWidget *row(const std::shared_ptr<PrintModel> &print) const { return table->rowOf(*print); }
    // A missing row or cell records a failure without ending the test and gives null. click()
    // checks for null itself; code that uses the result directly relies on the cell being there.
    QWidget *cell(const std::shared_ptr<PrintModel> &print, const QString &name) const {
        QWidget *found = row(print) ? row(print)->findChild<QWidget *>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString text(const std::shared_ptr<PrintModel> &print, const QString &name) const {
        // Cut-down cells keep their whole text as their accessible name.
        QWidget *label = cell(print, name);
        return label ? label->accessibleName() : QString();
    }
    // An absent header and a hidden one both give an empty string, so a test for "no header" holds
    // whichever way the table drops it.
    QString sectionTitle(const QString &header) const {
        auto *widget = table->findChild<QWidget *>(header);
        if (widget == nullptr || !widget->isVisible()) {
            return {};
        }
        return widget->findChild<QLabel *>(u"sectionTitle"_s)->text();
    }
    // Flags in the order of the model's list, not in the order the sections show them.
    std::vector<int> selection() const {
        std::vector<int> flags;
        for (const auto &print : model->prints()) {
            flags.push_back(print->selected);
        }
        return flags;
    }
    // Selecting the old text first makes the first key replace it. The keys go in one by one, so
    // the name passes through each partial text on the way: "Kit" comes as K, Ki, Kit.
    void typeName(const std::shared_ptr<PrintModel> &print, const QString &keys) {
        auto *edit = qobject_cast<QLineEdit *>(cell(print, u"name"_s));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        settle();
    }

    // The page's layout makes the page its parent, which then owns it. Deleting it by hand takes
    // it off the page, so it isn't deleted twice.
    PrintsTable *table = nullptr;
};

TEST_F(PrintsTableTest, SplitsTheListIntoFavouriteAndCustomSectionsThatFold) {
    const auto mix = add({.name = u"Mix"_s});
    const auto drums = add({.name = u"Drums"_s, .favorite = true});
    const auto bass = add({.name = u"Bass"_s});
    open();

    EXPECT_EQ(sectionTitle(u"favoritesHeader"_s), u"Favorite prints (1)"_s);
    EXPECT_EQ(sectionTitle(u"customHeader"_s), u"Custom Prints (2)"_s);
    // Favourites first, then the custom prints in list order.
    EXPECT_LT(row(drums)->mapTo(table, QPoint()).y(), row(mix)->mapTo(table, QPoint()).y());
    // Positions are mapped to the table because rows may sit in different parents, where a plain
    // y() would not compare.
    EXPECT_LT(row(mix)->mapTo(table, QPoint()).y(), row(bass)->mapTo(table, QPoint()).y());

    click(table->findChild<QWidget *>(u"customHeader"_s)->findChild<QWidget *>(u"sectionArrow"_s));
    EXPECT_FALSE(table->customExpanded());
    // Folding hides the rows but keeps them: row() must still find this one for the call to work.
    // The title goes on counting the folded prints.
    EXPECT_FALSE(row(mix)->isVisible());
    EXPECT_TRUE(row(drums)->isVisible());
    EXPECT_EQ(sectionTitle(u"customHeader"_s), u"Custom Prints (2)"_s);

    // A section without prints has no header.
    model->removePrint(drums);
    // The removal goes through the model rather than a click, so the queued rebuild has to be let
    // through here by hand.
    settle();
    EXPECT_EQ(sectionTitle(u"favoritesHeader"_s), QString());
}

TEST_F(PrintsTableTest, RowCheckboxFlipsOneAndShiftSelectsARangeWithinItsSection) {
    // Custom prints c0..c4 and favourites f0, f1, listed mixed; positions are per section.
    struct Case {
        const char *name;
        std::vector<int> selectedBefore; // c0 c1 c2 c3 c4 f0 f1
        int clicked;                      // index into the model's list
        bool shift;
        std::vector<int> selectedAfter;
    };
    // The anchor is the first selected print of the clicked one's section, not the nearest or the
    // latest. With c1 and c4 selected, a shift-click on c2 fills c1 to c2 and leaves c3 clear and
    // c4 as it was. Without a selected print in that section there is no anchor, and the click
    // changes nothing. No case clicks c3 itself: a print without selected tracks shows the warning
    // in place of its checkbox, and click() needs a visible target.
    const Case cases[] = {
        {"PlainClickFlips", {0, 0, 1, 0, 0, 0, 0}, 2, false, {0, 0, 0, 0, 0, 0, 0}},
        {"ShiftWithoutAnchorChangesNothing", {0, 0, 0, 0, 0, 1, 0}, 2, true, {0, 0, 0, 0, 0, 1, 0}},
        {"ShiftBelowTheAnchor", {0, 1, 0, 0, 0, 0, 0}, 4, true, {0, 1, 1, 1, 1, 0, 0}},
        {"ShiftAboveTheAnchor", {0, 0, 0, 1, 0, 0, 0}, 0, true, {1, 1, 1, 1, 0, 0, 0}},
        {"AnchorIsTheFirstSelected", {0, 1, 0, 0, 1, 0, 0}, 2, true, {0, 1, 1, 0, 1, 0, 0}},
        {"OtherSectionUntouched", {0, 0, 0, 0, 0, 1, 0}, 6, true, {0, 0, 0, 0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->clearPrintsQuietly();
        for (int i = 0; i < 7; ++i) {
            // c3 has no selected track: a range still takes it.
            const bool trackless = i == 3;
            add({.name = u"P%1"_s.arg(i),
                 .tracks = {printTrack(u"T"_s, !trackless)},
                 .selected = c.selectedBefore[std::size_t(i)] != 0,
                 .favorite = i >= 5});
        }
        // Null on the first pass, where deleting does nothing; later passes drop the table of the
        // previous case.
        delete table;
        open();
        const auto target = model->prints()[std::size_t(c.clicked)];
        int notified = 0;
        // Added after the prints and the table are in place, so the count covers the click alone.
        // It must go before the pass ends, since it refers to a local counter.
        const auto id = model->addListener([&] { ++notified; });
        click(cell(target, u"select"_s), c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        model->removeListener(id);
        EXPECT_EQ(selection(), c.selectedAfter);
        // Every change reaches the footer through the model.
        EXPECT_EQ(notified > 0, selection() != c.selectedBefore);
    }
}

TEST_F(PrintsTableTest, HeaderCheckboxSelectsPrintsWithTracksOrClearsAll) {
    // The header shows a tick when all the flags are set, trackless prints included. From 0, 1, 0
    // the click gives 1, 1, 0 and the box stays empty; from 0, 0, 1 it gives 1, 1, 1 and the box
    // is ticked. Clearing needs all of them set beforehand.
    struct Case {
        const char *name;
        std::vector<int> before;
        std::vector<int> after;
        bool checkedAfter;
    };
    // The third print has no selected track.
    const Case cases[] = {
        {"SelectsThoseWithTracks", {0, 1, 0}, {1, 1, 0}, false},
        {"KeepsATracklessOnesFlag", {0, 0, 1}, {1, 1, 1}, true},
        {"ClearsWhenAllSelected", {1, 1, 1}, {0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->clearPrintsQuietly();
        for (int i = 0; i < 3; ++i) {
            add({.name = u"P%1"_s.arg(i), .tracks = {printTrack(u"T"_s, i != 2)}, .selected = c.before[std::size_t(i)] != 0});
        }
        delete table;
        open();
        auto *header = table->findChild<ZeltaCheckbox *>(u"selectAll"_s);
        click(header);
        EXPECT_EQ(selection(), c.after);
        EXPECT_EQ(header->value(), c.checkedAfter);
    }
}

TEST_F(PrintsTableTest, RowCellsDescribeThePrint) {
    struct Case {
        const char *name;
        PrintRow print;
        QString content;
        bool warning;
        QString format;
    };
    // The content counts selected tracks alone. It says folders when no selected track is an
    // ordinary one, which also holds for an empty selection, hence "0 folders". One ordinary track
    // turns the whole count into tracks: a folder and a track make "2 tracks". One of either kind
    // drops the plural.
    const Case cases[] = {
        {"OneFolder", {.tracks = {printTrack(u"Drums"_s, true, true)}}, u"1 folder"_s, false, u"Interleaved"_s},
        {"AllFolders", {.tracks = {printTrack(u"A"_s, true, true), printTrack(u"B"_s, true, true)}}, u"2 folders"_s,
         false, u"Interleaved"_s},
        {"NothingSelected", {.tracks = {printTrack(u"A"_s, false)}}, u"0 folders"_s, true, u"Interleaved"_s},
        {"OneTrack", {.tracks = {printTrack(u"A"_s), printTrack(u"B"_s, false)}}, u"1 track"_s, false, u"Interleaved"_s},
        {"FolderAndTrack", {.tracks = {printTrack(u"A"_s, true, true), printTrack(u"B"_s)}, .channel = Channel::mono},
         u"2 tracks"_s, false, u"Mono"_s},
    };
    std::vector<std::shared_ptr<PrintModel>> prints;
    for (const Case &c : cases) {
        PrintRow print = c.print;
        // The case's name doubles as the print's name, so the name cell can be checked without a
        // column of its own.
        print.name = QString::fromLatin1(c.name);
        prints.push_back(add(print));
    }
    open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(text(prints[i], u"content"_s), cases[i].content);
        EXPECT_EQ(text(prints[i], u"format"_s), cases[i].format);
        EXPECT_EQ(cell(prints[i], u"mismatch"_s)->isVisible(), cases[i].warning);
        // The warning takes the place of the checkbox, so one of the two is visible in each row.
        EXPECT_EQ(cell(prints[i], u"select"_s)->isVisible(), !cases[i].warning);
        EXPECT_EQ(qobject_cast<QLineEdit *>(cell(prints[i], u"name"_s))->text(), QString::fromLatin1(cases[i].name));
    }
    // Index 2 is NothingSelected, the one case whose warning is shown.
    EXPECT_EQ(cell(prints[2], u"mismatch"_s)->toolTip(),
              u"Categories don't match the session's routing structure, export cannot proceed."_s);
    EXPECT_EQ(qobject_cast<QLineEdit *>(cell(prints[0], u"name"_s))->placeholderText(), u"Print name"_s);
}

TEST_F(PrintsTableTest, TypeSwitchesOnlyInSoloAndModeLeavesThePrintGrouped) {
    const auto print = add({.name = u"Mix"_s});
    open();
    int notified = 0;
    // Registered after the print was added, so the final zero speaks for the mode and type clicks
    // alone.
    const auto id = model->addListener([&] { ++notified; });

    click(cell(print, u"type"_s));
    EXPECT_TRUE(print->format.individualTracks);
    EXPECT_EQ(cell(print, u"type"_s)->toolTip(), u"Individual"_s);

    // To mute: grouped, and the type no longer switches.
    click(cell(print, u"mode"_s));
    EXPECT_FALSE(print->isSetSoloExport);
    EXPECT_FALSE(print->format.individualTracks);
    EXPECT_EQ(cell(print, u"mode"_s)->toolTip(), u"Mute"_s);
    // The cell still takes the click in mute; the print's format and the tooltip are what must not
    // move.
    click(cell(print, u"type"_s));
    EXPECT_FALSE(print->format.individualTracks);
    EXPECT_EQ(cell(print, u"type"_s)->toolTip(), u"Grouped"_s);

    // Back to solo: still grouped.
    click(cell(print, u"mode"_s));
    EXPECT_TRUE(print->isSetSoloExport);
    EXPECT_FALSE(print->format.individualTracks);
    EXPECT_EQ(cell(print, u"mode"_s)->toolTip(), u"Solo"_s);
    // Neither is a change anyone else is told of, nor stored.
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(preferences->contains(u"favoritePrints"_s));
    model->removeListener(id);
}

TEST_F(PrintsTableTest, StarMovesThePrintAndRewritesTheStoredFavourites) {
    const auto mix = add({.name = u"Mix"_s});
    const auto stems = add({.name = u"Stems"_s});
    const auto loose = add({.name = u"Loose"_s, .favorite = true, .categorySelected = false});
    open();

    // Without a ticked category there is no star, even on a favourite.
    EXPECT_FALSE(cell(loose, u"favorite"_s)->isVisible());
    EXPECT_EQ(cell(mix, u"favorite"_s)->toolTip(), u"Add to favorites"_s);

    // Starring moves the row to the other section. Each check therefore asks for the cell again
    // instead of keeping its pointer.
    click(cell(stems, u"favorite"_s));
    EXPECT_TRUE(stems->favorite);
    EXPECT_EQ(cell(stems, u"favorite"_s)->toolTip(), u"Remove from favorites"_s);
    EXPECT_EQ(sectionTitle(u"favoritesHeader"_s), u"Favorite prints (2)"_s);
    // Every favourite of the model, in list order.
    EXPECT_EQ(storedFavoriteNames(), (std::vector<std::string>{"Stems", "Loose"}));

    click(cell(stems, u"favorite"_s));
    EXPECT_FALSE(stems->favorite);
    EXPECT_EQ(storedFavoriteNames(), (std::vector<std::string>{"Loose"}));
}

TEST_F(PrintsTableTest, NameKeystrokesStoreTheNameQuietlyAndRewriteTheFavourites) {
    const auto custom = add({.name = u"Mix"_s});
    const auto favourite = add({.name = u"Drums"_s, .favorite = true});
    open();
    int notified = 0;
    const auto id = model->addListener([&] { ++notified; });
    // Taken after open(), so an equal count at the end means that typing rebuilt nothing and the
    // edit kept its place under the keys.
    const int rebuilds = table->rebuilds();

    typeName(favourite, u"Kit"_s);
    EXPECT_EQ(favourite->name, u"Kit"_s);
    EXPECT_EQ(storedFavoriteNames(), (std::vector<std::string>{"Kit"}));

    // A custom print's name rewrites the favourites too, with their content unchanged.
    preferences->remove(u"favoritePrints"_s);
    // The key was just removed, so finding "Kit" stored again proves a write. Without the removal,
    // the list left from the first rename would pass the check.
    typeName(custom, u"Bus"_s);
    EXPECT_EQ(custom->name, u"Bus"_s);
    EXPECT_EQ(storedFavoriteNames(), (std::vector<std::string>{"Kit"}));

    EXPECT_EQ(notified, 0);
    EXPECT_EQ(table->rebuilds(), rebuilds);
    model->removeListener(id);
}

TEST_F(PrintsTableTest, DeletingACustomPrintIsImmediateAndAFavouriteAsksFirst) {
    const auto custom = add({.name = u"Mix"_s});
    const auto favourite = add({.name = u"Drums"_s, .favorite = true});
    open();

    click(cell(custom, u"delete"_s));
    EXPECT_EQ(model->prints().size(), 1u);
    EXPECT_FALSE(custom->favorite);
    // Nothing had been stored before this click, so deleting a custom print rewrites the
    // favourites as well.
    EXPECT_EQ(storedFavoriteNames(), (std::vector<std::string>{"Drums"}));
    EXPECT_EQ(popup<DeleteConfirmationDialog>(), nullptr);

    click(cell(favourite, u"delete"_s));
    auto *alert = popup<DeleteConfirmationDialog>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->findChild<QLabel *>(u"title"_s)->text(), u"Do you want to delete this favorite print?"_s);
    EXPECT_EQ(alert->findChild<QWidget *>(u"Delete"_s)->width(), DeleteConfirmationDialog::kButtonWidth);
    // Dismissing must leave both the list and the star alone and take the alert down, so that the
    // second click on delete opens a new one.
    click(alert->findChild<QWidget *>(u"Dismiss"_s));
    EXPECT_EQ(model->prints().size(), 1u);
    EXPECT_TRUE(favourite->favorite);
    EXPECT_EQ(popup<DeleteConfirmationDialog>(), nullptr);

    click(cell(favourite, u"delete"_s));
    click(popup<DeleteConfirmationDialog>()->findChild<QWidget *>(u"Delete"_s));
    EXPECT_TRUE(model->prints().empty());
    EXPECT_FALSE(favourite->favorite);
    // The last favourite gone: an empty stored list, no section header.
    EXPECT_EQ(storedFavorites(), nlohmann::json::array());
    EXPECT_TRUE(table->findChild<QWidget *>(u"printsPlaceholder"_s)->isVisible());
}

TEST_F(PrintsTableTest, BreakdownListsTheSelectedTracks) {
    const auto print = add({.name = u"Mix"_s,
                            .tracks = {printTrack(u"Kick"_s), printTrack(u"Snare"_s, false), printTrack(u"Hat"_s)},
                            .solo = false,
                            .channel = Channel::mono});
    const auto empty = add({.name = u"None"_s, .tracks = {printTrack(u"Kick"_s, false)}});
    open();

    // The clicks let events run but don't move the manual clock, so both breakdowns count as open
    // while the panel is still 0 high. Advancing by the full duration finishes the opening.
    click(cell(print, u"expand"_s));
    click(cell(empty, u"expand"_s));
    EXPECT_TRUE(table->isBreakdownOpen(*print));
    // The panels open on the run's clock.
    EXPECT_EQ(cell(print, u"breakdown"_s)->height(), 0);
    clock.advance(std::chrono::milliseconds(PrintsTable::kBreakdownMs));
    settle();
    EXPECT_GT(cell(print, u"breakdown"_s)->height(), 0);
    QStringList cells;
    for (auto *label : cell(print, u"breakdown"_s)->findChildren<QLabel *>(u"breakdownCell"_s)) {
        cells << label->accessibleName();
    }
    // Three headings, then three cells for each selected track: Kick and Hat. Snare is unticked
    // and left out. Format and mode are the print's own, so both tracks repeat Mono and Mute.
    EXPECT_EQ(cells, (QStringList{u"Track"_s, u"Format"_s, u"Mode"_s, u"Kick"_s, u"Mono"_s, u"Mute"_s, u"Hat"_s, u"Mono"_s,
                                  u"Mute"_s}));
    EXPECT_EQ(cell(empty, u"noTracks"_s)->property("text").toString(), u"No tracks selected"_s);
    // Its columns start under the header's: Track under Name, Format under Content, Mode under Type.
    const QList<QLabel *> shownCells = cell(print, u"breakdown"_s)->findChildren<QLabel *>(u"breakdownCell"_s);
    const char *const headerTitles[] = {"headerName", "headerContent", "headerType"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(headerTitles[i]);
        const auto *title = table->findChild<QWidget *>(QString::fromLatin1(headerTitles[i]));
        ASSERT_NE(title, nullptr);
        for (int line = 0; line < 3; ++line) {
            EXPECT_EQ(shownCells[line * 3 + i]->mapTo(table, QPoint()).x(), title->mapTo(table, QPoint()).x());
        }
    }
    test::saveScreenshot(root, u"export-prints-table.png"_s);

    click(cell(print, u"expand"_s));
    // The open state turns at once, while the panel is looked for after the closing time has run.
    EXPECT_FALSE(table->isBreakdownOpen(*print));
    clock.advance(std::chrono::milliseconds(PrintsTable::kBreakdownMs));
    settle();
    // Searched directly, since cell() would record a failure for the very absence wanted here.
    EXPECT_EQ(row(print)->findChild<QWidget *>(u"breakdown"_s), nullptr);
}

TEST_F(PrintsTableTest, CreateCustomPrintOpensTheChooserWithoutADawElseTheDialog) {
    add({.name = u"Mix"_s});
    open();
    // With no DAW the click calls the rig's sessionDialogNone hook, which just counts. The count
    // staying at 1 after the second click shows that the dialog came instead of the chooser, not
    // along with it.
    utility->setCurrentDaw(RunningDaw::none);
    settle();
    click(table->findChild<QWidget *>(u"createCustomPrint"_s));
    EXPECT_EQ(sessionChoosers, 1);
    EXPECT_EQ(popup<AddOrEditPrintDialog>(), nullptr);

    utility->setCurrentDaw(RunningDaw::proTools);
    settle();
    click(table->findChild<QWidget *>(u"createCustomPrint"_s));
    EXPECT_EQ(sessionChoosers, 1);
    ASSERT_NE(popup<AddOrEditPrintDialog>(), nullptr);
    EXPECT_TRUE(popup<AddOrEditPrintDialog>()->isCreating());
}

TEST_F(PrintsTableTest, ShortcutHelpFollowsTheDetectedDaw) {
    add({.name = u"Mix"_s});
    open();
    // The tooltip is rich text. Passing it through a document leaves the words, so the checks
    // don't depend on the markup. The widget is looked up on each call, after the DAW may have
    // changed the table.
    const auto help = [&] {
        QTextDocument document;
        document.setHtml(table->findChild<QWidget *>(u"shortcutHelp"_s)->toolTip());
        return document.toPlainText();
    };
    // The keys as this platform names them; the Mac's names elsewhere would be keys nobody has.
#ifdef Q_OS_MACOS
    const QString grouped = u"Cmd + Opt + C"_s, individual = u"Cmd + Opt + V"_s, others = u"Ctrl + Opt + C"_s;
#else
    const QString grouped = u"Meta + Alt + C"_s, individual = u"Meta + Alt + V"_s, others = u"Ctrl + Alt + C"_s;
#endif
    // The flag says whether Logic's wording is due. Logic alone gets it; both at once and none get
    // the folder wording.
    const std::pair<RunningDaw, bool> cases[] = {
        {RunningDaw::logic, true}, {RunningDaw::proTools, false}, {RunningDaw::both, false}, {RunningDaw::none, false}};
    for (const auto &[daw, logic] : cases) {
        SCOPED_TRACE(runningDawCode(daw).toStdString());
        utility->setCurrentDaw(daw);
        settle();
        const QString text = help();
        EXPECT_TRUE(text.trimmed().startsWith(u"Shortcut method"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"•  "_s + grouped + u"  —  group the selected stems or "_s +
                                  (logic ? u"stacks"_s : u"folders"_s) + u" into a single print, exported as one file."_s));
        EXPECT_TRUE(text.contains(u"•  "_s + individual + u"  —  export the selected stems as individual files."_s));
        EXPECT_TRUE(text.contains(u"•  "_s + others + u"  —  group everything BUT the selected items into a single print."_s));
        // The two notes exclude each other: the Track View one goes with Logic, the routing folder
        // one with the rest.
        EXPECT_EQ(text.contains(u"Note: only tracks visible in the Track View are included"_s), logic);
        EXPECT_EQ(text.contains(u"•  Multiple routing folders  —  prints each one as its own group."_s), !logic);
    }
    // Where no key can act, the help says so instead of offering the keys.
    UnavailableGlobalHotkeys none;
    context.globalHotkeys = &none;
    // Changing the pointer tells the table nothing by itself. The loop ended on none, so this is a
    // real change of DAW, made after the swap and before the help is read.
    utility->setCurrentDaw(RunningDaw::proTools);
    settle();
    EXPECT_EQ(help().trimmed(), u"Shortcut method\n\n"_s + QString::fromUtf8(shortcutsUnavailableText));
    // The replacement is a local of this test, while the context and the table outlive it, so the
    // rig's own hotkeys go back before it is destroyed.
    context.globalHotkeys = &hotkeys;
}

TEST_F(PrintsTableTest, AnEmptyListShowsTheInertHeaderOverPlaceholderRows) {
    open();
    auto *placeholder = table->findChild<QWidget *>(u"printsPlaceholder"_s);
    ASSERT_TRUE(placeholder->isVisible());
    // The scroll area still exists with an empty list; it is hidden while the placeholder shows.
    EXPECT_FALSE(table->findChild<QWidget *>(u"printsScroll"_s)->isVisible());
    EXPECT_EQ(placeholder->findChildren<QWidget *>(u"ghostRow"_s).size(), PrintsTable::kGhostRows);
    auto *header = placeholder->findChild<ZeltaCheckbox *>();
    EXPECT_FALSE(header->isInteractive());
    EXPECT_FALSE(header->value());
    // Searched inside the placeholder, so this says nothing of a button elsewhere in the table.
    EXPECT_EQ(placeholder->findChild<QWidget *>(u"createCustomPrint"_s), nullptr);
}

} // namespace
} // namespace kavrin
