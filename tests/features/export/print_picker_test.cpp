/*
 * Opens the track and category picker in a real dialog and drives it by mouse and keyboard, then
 * checks the print it edits, the number of change callbacks and the pixels it paints. A test sets
 * up the session first, then copies its tracks into a print, then opens the picker on that print;
 * the opening itself brings in tracks and categories the print lacks. The picker writes its ticks
 * straight into the print, so the checks read the print and not the widgets. A second fixture adds
 * categories, buses and reported outputs for the routing cases. Two tests skip the dialog and call
 * the picker's free functions directly.
 */
#include "features/export/internal/print_picker.h"

#include "features/export/internal/new_category_prompt.h"
#include "log_capture.h"
#include "picker_session.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "run_task.h"
#include "screenshot.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/elegant_toggle.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/confirmation_dialog.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

using test::category;
using test::kBlue;
using test::kRed;
using test::selectedNames;
using test::sessionTrack;

// The picker in a dialog over the root navigator, on a session whose routing the tests pick: the
// export categories, the outputs the DAW reported and the session tracks.
class PickerTest : public ::testing::Test {
protected:
    // The export navigator lies inside the root one and starts with a blank page, while the
    // picker's dialog goes on the root. The window is shown last, when its layout and both
    // navigators are in place.
    PickerTest() {
        window.resize(900, 760);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new Navigator(&context.navigatorKey, &window);
        layout->addWidget(root);
        exportNavigator = new Navigator(&context.exportNavigatorKey);
        root->push(exportNavigator);
        exportNavigator->push(new QWidget);
        // Records the flag of each call and returns an empty widget, so a test can tell how often
        // the export screen was restarted, and with which flag, without building the real screen.
        context.screens.exportMain = [this](AppContext &, std::shared_ptr<ExportDataModel>, bool openCreateCustomPrint,
                                            std::optional<std::vector<RouteOutput>>) {
            exportScreensMade.push_back(openCreateCustomPrint);
            return new QWidget;
        };
        context.screens.showExportSettings = [](AppContext &) -> QCoro::Task<> { co_return; };
        test::showForInput(window);
    }

    void daw(Daw own) { container.read(utilityStatesProvider)->currentDaw = own; }
    std::shared_ptr<ExportDataModel> model() { return container.read(exportProvider); }
    // Replaces the whole list. Call it before open(), since the picker fills the print's
    // categories from this list as it opens.
    void exportCategories(ExportCategoryList list) {
        container.read(exportCategoriesProvider)->setAllCategories(std::make_shared<ExportCategoryList>(std::move(list)));
    }
    void outputs(const QStringList &names) {
        std::vector<RouteOutput> list;
        for (const QString &name : names) {
            list.push_back(RouteOutput{name, u"bus"_s});
        }
        container.read(routeOutputProvider)->routeOutputsExport = list;
    }
    // A print of copies of the session tracks, with the given ones ticked, no categories yet.
    std::shared_ptr<PrintModel> printOfSession(const QStringList &ticked = {}) {
        // Ticks come from the given names alone: a session track's own tick is overwritten on the
        // copy, and a name the session lacks is ignored. Tracks added to the session after this
        // call are not in the print.
        std::vector<TrackModel> tracks;
        for (const TrackModel &track : model()->sessionTracks) {
            TrackModel copy = track.copyWith();
            copy.selected = ticked.contains(track.name);
            tracks.push_back(copy);
        }
        return PrintModel::create({.name = u"Print 1"_s, .tracks = tracks});
    }

    // Waits until the dialog is exposed, because the clicks and grabs that follow need laid-out
    // rows. The callback count is not reset here, so a test that counts either zeroes it after
    // opening or compares before and after.
    StickyHeadersListScreen *open(const std::shared_ptr<PrintModel> &print, bool isNewPrint = false) {
        dialog = new QDialog;
        dialog->resize(800, 640);
        auto *column = new QVBoxLayout(dialog);
        // The dialog is the picker's parent, so the raw picker pointer is good only while that
        // dialog lives; the next open() overwrites both.
        picker = new StickyHeadersListScreen(context, print, isNewPrint, [this] { ++changes; }, dialog);
        column->addWidget(picker);
        root->showPopup(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return picker;
    }

    // Reads the list's model, not the print, so it gives the rows left after the search and the
    // Logic filter, in list order.
    QStringList shownNames() const {
        QStringList names;
        QAbstractItemModel *rows = picker->trackList()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            names << rows->index(row, 0).data().toString();
        }
        return names;
    }

    // The name's chip starts this far into its row, after the box.
    static constexpr int kNameInRow = 60;
    // A click on that name, scrolled into view first, as a user's; `x` is the place in the row.
    static void clickRow(QListView *list, const QString &name, bool shift, int x = kNameInRow) {
        // A failed ASSERT returns from this helper only; the calling test records the failure and
        // runs on.
        ASSERT_NE(list, nullptr);
        // An exact match keeps "Bass" from hitting a longer name that starts with it. The search
        // stops at the first hit, so a duplicate name would go unnoticed: the names in one list
        // must differ.
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list->scrollTo(found[0]);
        // The rectangle is in viewport coordinates, so it must be read after the scroll, and the
        // click goes to the viewport, where an item view takes its mouse input.
        const QRect row = list->visualRect(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier,
                          QPoint(row.left() + x, row.center().y()));
    }
    void clickTrack(const QString &name, bool shift = false) { clickRow(picker->trackList(), name, shift); }
    void clickCategory(const QString &name, bool shift = false) { clickRow(picker->categoryList(), name, shift); }
    // Clears the field first, so the text replaces the old search instead of adding to it. The
    // keys arrive one by one and the list is filtered along the way.
    void type(const QString &text) {
        auto *search = picker->findChild<QLineEdit *>(u"searchTracks"_s);
        search->clear();
        QTest::keyClicks(search, text);
    }
    // Finds the widget at any depth below the picker by its object name and clicks its centre, so
    // a missing widget fails here with the name in the message.
    void click(const QString &objectName) {
        auto *widget = picker->findChild<QWidget *>(objectName);
        ASSERT_NE(widget, nullptr) << objectName.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // The order of these members matters: the context is built on the container, and both must
    // outlive the window, whose widgets use them. Destruction runs in reverse, so the window goes
    // first.
    test::InstalledTheme theme;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    QWidget window;
    Navigator *root = nullptr;
    Navigator *exportNavigator = nullptr;
    // Turns null once the dialog is deleted, which lets a test wait for the real end of the dialog
    // and not just for its hiding.
    QPointer<QDialog> dialog;
    StickyHeadersListScreen *picker = nullptr;
    int changes = 0;
    std::vector<bool> exportScreensMade;
};

// Five tracks with plain names; the clicks, with and without Shift, go through the list as a user's.
struct ShiftCase {
    const char *what;
    QStringList ticked;
    QString search;
    // Each pair is a track name and whether Shift is held, played in this order on one open
    // picker.
    std::vector<std::pair<QString, bool>> clicks;
    QStringList expected;
    // One callback is expected for each click that changes a tick, however many tracks a range
    // covers, and none for a click that changes nothing.
    int changes;
};

// With Snare ticked (place 1), Shift on Ride (place 4) ticks places 1 to 4 in one change. Shift on
// Kick then runs from the first ticked track, still Snare, back to place 0; ticks outside that
// range stay, so all five end up ticked. In the search case the anchor Snare is itself hidden, and
// the range still starts there.
TEST_F(PickerTest, TrackClicksAndShiftRangesRunOverThePrintsWholeOrder) {
    const std::vector<ShiftCase> cases{
        {"range down from the anchor", {u"Snare"_s}, {}, {{u"Ride"_s, true}}, {u"Snare"_s, u"Hat"_s, u"Tom"_s, u"Ride"_s}, 1},
        {"then up: the first ticked track is the anchor",
         {u"Snare"_s},
         {},
         {{u"Ride"_s, true}, {u"Kick"_s, true}},
         {u"Kick"_s, u"Snare"_s, u"Hat"_s, u"Tom"_s, u"Ride"_s},
         2},
        {"no anchor changes nothing, not even the tapped track", {}, {}, {{u"Tom"_s, true}}, {}, 0},
        {"hidden tracks inside the range are ticked", {u"Snare"_s}, u"I"_s, {{u"Ride"_s, true}},
         {u"Snare"_s, u"Hat"_s, u"Tom"_s, u"Ride"_s}, 1},
        {"a plain click flips one track", {u"Snare"_s}, {}, {{u"Snare"_s, false}, {u"Tom"_s, false}}, {u"Tom"_s}, 2},
    };
    model()->sessionTracks = {sessionTrack(u"Kick"_s), sessionTrack(u"Snare"_s), sessionTrack(u"Hat"_s),
                              sessionTrack(u"Tom"_s), sessionTrack(u"Ride"_s)};
    for (const ShiftCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto print = printOfSession(c.ticked);
        open(print);
        if (!c.search.isEmpty()) {
            type(c.search);
            ASSERT_EQ(shownNames(), (QStringList{u"Kick"_s, u"Ride"_s})) << "the search ignores case";
        }
        // Zeroed after opening and typing, so that only the clicks below are counted.
        changes = 0;
        for (const auto &[name, shift] : c.clicks) {
            clickTrack(name, shift);
        }
        EXPECT_EQ(selectedNames(*print), c.expected);
        EXPECT_EQ(changes, c.changes);
        dialog->reject();
    }
}

TEST_F(PickerTest, ANameIsSizedToItsChipOrCutToTheRow) {
    model()->sessionTracks = {sessionTrack(u"Kick"_s), sessionTrack(QString(300, u'W'))};
    open(printOfSession());
    QListView *list = picker->trackList();
    const QImage rows = list->viewport()->grab().toImage();
    // Finds the right end of a name's chip in the grabbed picture: the last column on the row's
    // middle line whose colour differs from the ground. The ground is sampled one pixel in from
    // the row's left edge, which has to be clear of the box. A row with nothing painted gives -1
    // and fails the first check.
    const auto lastTintedColumn = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const int middle = rect.center().y();
        const QColor ground = rows.pixelColor(rect.left() + 1, middle);
        int last = -1;
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Scans the full width and keeps the latest hit, so a stretch of ground colour between
            // box and chip does not end the search early.
            last = rows.pixelColor(x, middle) != ground ? x : last;
        }
        return last;
    };
    // The chip starts 60 pixels into the row, so an end past 60 proves that a chip was painted at
    // all.
    const int shortChip = lastTintedColumn(0);
    EXPECT_GT(shortChip, 60);
    EXPECT_LT(shortChip, 200) << "a short name's chip hugs it";
    const int longChip = lastTintedColumn(1);
    EXPECT_GT(longChip, list->viewport()->width() - 20) << "a long name's chip takes the row";
    EXPECT_LT(longChip, list->viewport()->width() - 4) << "and ends inside it, its name cut";
}

TEST_F(PickerTest, TheSearchKeepsNamesThatContainItInLowerCase) {
    model()->sessionTracks = {sessionTrack(u"Kick"_s), sessionTrack(u"KÖR Vox"_s), sessionTrack(u"Straße"_s),
                              sessionTrack(u"ſ Lead"_s)};
    open(printOfSession());
    // Both the typed text and the names are compared in lower case, not case-folded. Folding would
    // turn the long s into a plain s, and "S" would then find "ſ Lead" as well.
    const struct {
        QString typed;
        QStringList shown;
    } cases[] = {
        {u"K"_s, {u"Kick"_s, u"KÖR Vox"_s}},
        {u"Ö"_s, {u"KÖR Vox"_s}},
        // The long s stays itself in lower case, and ß is no "ss".
        {u"S"_s, {u"Straße"_s}},
        {u"ss"_s, {}},
        {u"ſ l"_s, {u"ſ Lead"_s}},
        {u""_s, {u"Kick"_s, u"KÖR Vox"_s, u"Straße"_s, u"ſ Lead"_s}},
    };
    auto *search = picker->findChild<QLineEdit *>(u"searchTracks"_s);
    for (const auto &c : cases) {
        // Typed in one go, as a paste or an input method does: key clicks carry ASCII only.
        search->clear();
        search->insert(c.typed);
        EXPECT_EQ(shownNames(), c.shown) << c.typed.toStdString();
    }
}

// "KICK" leaves Kick In and kick out shown. The first click ticks those two, and the box reads
// ticked because it judges the shown rows; the second click unticks the same two. Snare is hidden
// throughout and comes out as it went in.
TEST_F(PickerTest, SelectAllActsOnTheShownTracksOnly) {
    model()->sessionTracks = {sessionTrack(u"Kick In"_s), sessionTrack(u"Snare"_s), sessionTrack(u"kick out"_s)};
    const auto print = printOfSession({u"Snare"_s});
    open(print);
    auto *all = picker->findChild<ZeltaCheckbox *>(u"tracksSelectAll"_s);
    EXPECT_FALSE(all->value());

    type(u"KICK"_s);
    click(u"tracksSelectAll"_s);
    EXPECT_EQ(selectedNames(*print), (QStringList{u"Kick In"_s, u"Snare"_s, u"kick out"_s}));
    EXPECT_TRUE(all->value());
    click(u"tracksSelectAll"_s);
    EXPECT_EQ(selectedNames(*print), QStringList{u"Snare"_s}) << "the hidden track keeps its tick";
    EXPECT_FALSE(all->value());

    type(u"nothing matches"_s);
    // Taken after typing, so the last check shows that a click with no row to act on does not
    // report a change.
    const int before = changes;
    click(u"tracksSelectAll"_s);
    EXPECT_EQ(selectedNames(*print), QStringList{u"Snare"_s});
    EXPECT_FALSE(all->value()) << "an empty list is never all ticked";
    EXPECT_EQ(changes, before);
}

// The session gained Vox after the print was made: the picker lists it, unticked, either way.
TEST_F(PickerTest, ANewPrintStartsWithNoTrackTickedAnEditedOneKeepsItsTicks) {
    for (const bool isNew : {true, false}) {
        SCOPED_TRACE(isNew ? "new" : "edited");
        model()->sessionTracks = {sessionTrack(u"Kick"_s), sessionTrack(u"Bass"_s)};
        // The print must be made before Vox joins the session. Otherwise it would hold Vox from
        // the start and the test would not show that opening adds it.
        const auto print = printOfSession({u"Kick"_s, u"Bass"_s});
        model()->sessionTracks.push_back(sessionTrack(u"Vox"_s));
        // For a new print, opening clears the ticks in the print itself, so Kick and Bass lose
        // theirs before any click.
        open(print, isNew);
        EXPECT_EQ(selectedNames(*print), isNew ? QStringList{} : (QStringList{u"Kick"_s, u"Bass"_s}));
        EXPECT_EQ(shownNames(), (QStringList{u"Kick"_s, u"Bass"_s, u"Vox"_s}));
        dialog->reject();
    }
}

// Drums is fed by Kick and Snare through its bus; Bass by its own bus.
class CategoryPickerTest : public PickerTest {
protected:
    // Vox goes to an output that no category uses, so its tick can change only by hand. The
    // reported outputs carry "Active. " before Bass Bus, while the track and the category use the
    // plain name.
    CategoryPickerTest() {
        model()->sessionTracks = {sessionTrack(u"Kick"_s, u"Drum Bus"_s), sessionTrack(u"Snare"_s, u"Drum Bus"_s),
                                  sessionTrack(u"Bass"_s, u"Bass Bus"_s, kBlue), sessionTrack(u"Vox"_s, u"Out 1-2"_s)};
        exportCategories({category(u"Drums"_s, u"Drum Bus"_s), category(u"Bass"_s, u"Bass Bus"_s),
                          category(u"FX"_s, std::nullopt)});
        outputs({u"Drum Bus"_s, u"Active. Bass Bus"_s});
    }
};

// A ticked category whose source no track of the session feeds says so, in plain words; the line
// goes once the category is unticked or another one selects tracks.
TEST_F(CategoryPickerTest, ACategoryWhoseSourceNoTrackFeedsSaysWhy) {
    exportCategories({category(u"Drums"_s, u"Drum Bus"_s), category(u"Vocals"_s, u"Vocal <b>Bus</b>"_s)});
    const auto print = printOfSession();
    open(print);
    // A hidden label is found too, so the lookup works before the notice is needed and the tests
    // turn on its visibility. The tags in the bus name would vanish into bold text if the label
    // took its text as rich text.
    auto *notice = picker->findChild<QLabel *>(u"categoryNotice"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    clickCategory(u"Vocals"_s);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), u"No track of the session is routed to \"Vocal <b>Bus</b>\"."_s);
    EXPECT_EQ(notice->textFormat(), Qt::PlainText);
    EXPECT_TRUE(selectedNames(*print).isEmpty());

    // Vocals is still ticked here; the notice goes because the category clicked last does select
    // tracks.
    clickCategory(u"Drums"_s);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(selectedNames(*print), (QStringList{u"Kick"_s, u"Snare"_s}));
    dialog->reject();
}

TEST_F(CategoryPickerTest, ACategoryTicksItsFedTracksAndOverridesHandTicks) {
    const auto print = printOfSession({u"Kick"_s, u"Vox"_s});
    // The print was made without categories. Opening copies them in, in the order of the export
    // list, so index 0 is Drums, 1 is Bass and 2 is FX in the checks below.
    open(print);

    clickCategory(u"Drums"_s);
    EXPECT_EQ(selectedNames(*print), (QStringList{u"Kick"_s, u"Snare"_s, u"Vox"_s}));
    clickCategory(u"Drums"_s);
    EXPECT_EQ(selectedNames(*print), QStringList{u"Vox"_s}) << "the hand tick on Kick goes with the category";

    clickCategory(u"FX"_s);
    EXPECT_TRUE((*print->categories)[2]->selected);
    EXPECT_EQ(selectedNames(*print), QStringList{u"Vox"_s}) << "a category without a route changes no track";

    // Shift from the first ticked category (FX, the last) back to Drums ticks all three.
    clickCategory(u"Drums"_s, true);
    for (const auto &c : *print->categories) {
        EXPECT_TRUE(c->selected) << c->categoryName.toStdString();
    }
    // Bass is ticked because the range from FX to Drums passes over its category, though nobody
    // clicked it.
    EXPECT_EQ(selectedNames(*print), (QStringList{u"Kick"_s, u"Snare"_s, u"Bass"_s, u"Vox"_s}));
    EXPECT_TRUE(picker->findChild<ZeltaCheckbox *>(u"categoriesSelectAll"_s)->value());

    // With all three ticked the box clears them, and their fed tracks Kick, Snare and Bass with
    // them. Vox belongs to no category and keeps its hand tick.
    click(u"categoriesSelectAll"_s);
    EXPECT_EQ(selectedNames(*print), QStringList{u"Vox"_s});
    for (const auto &c : *print->categories) {
        EXPECT_FALSE(c->selected);
    }
}

// Shift needs a ticked category to start the range from, just as it does among the tracks. Without
// one the click is dropped whole: no category, no track and no callback.
TEST_F(CategoryPickerTest, ShiftOnACategoryWithoutAnyTickedChangesNothing) {
    const auto print = printOfSession();
    open(print);
    changes = 0;
    clickCategory(u"Bass"_s, true);
    EXPECT_TRUE(selectedNames(*print).isEmpty());
    EXPECT_FALSE((*print->categories)[1]->selected);
    EXPECT_EQ(changes, 0);
}

TEST_F(CategoryPickerTest, ACategoryOffTheSessionsRoutingShowsTheWarningAndStillToggles) {
    outputs({u"Drum Bus"_s});
    const auto print = printOfSession();
    open(print);
    QAbstractItemModel *rows = picker->categoryList()->model();
    QStringList warned;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        // The tooltip is HTML, so the warning has to be escaped before it is looked for; a
        // character such as an apostrophe or ampersand would otherwise never match.
        const bool offRouting = index.data(Qt::ToolTipRole).toString().contains(StickyHeadersListScreen::kWarningText.toHtmlEscaped());
        if (offRouting) {
            warned << index.data().toString();
        }
    }
    EXPECT_EQ(warned, (QStringList{u"Bass"_s, u"FX"_s})) << "Bass (its bus is gone) and FX (no route); Drums has its box";

    // Resting on the warning shows it in amber.
    QListView *list = picker->categoryList();
    // Row 1 is Bass, and the offset from the row's corner lands on the warning that takes the
    // place of its box.
    const QPoint bass = list->visualRect(rows->index(1, 0)).topLeft() + QPoint(20, 17);
    // The tooltip event is sent by hand, so the test need not wait for the hover delay or move the
    // real pointer.
    QHelpEvent hover(QEvent::ToolTip, bass, list->viewport()->mapToGlobal(bass));
    QCoreApplication::sendEvent(list->viewport(), &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(StickyHeadersListScreen::kWarningText.toHtmlEscaped()));
    QWidget *tip = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Qt shows its tooltip in a private top-level label that can be reached only by this
        // object name.
        tip = widget->objectName() == u"qtooltip_label"_s ? widget : tip;
    }
    ASSERT_NE(tip, nullptr);
    // A pixel close to the corner shows the background and not the text.
    EXPECT_EQ(tip->grab().toImage().pixelColor(2, 2), QColor::fromRgba(StickyHeadersListScreen::kWarningAmber));
    QToolTip::hideText();

    // Clicks the name, not the warning, which is why Bass still toggles although its bus is not
    // among the outputs.
    clickCategory(u"Bass"_s);
    EXPECT_TRUE((*print->categories)[1]->selected);
    EXPECT_EQ(selectedNames(*print), QStringList{u"Bass"_s});
    test::saveScreenshot(*dialog, u"export-print-picker.png"_s);
}

TEST_F(CategoryPickerTest, ACategoryRowTogglesFromItsBoxOrItsNameOnly) {
    outputs({u"Drum Bus"_s});
    const auto print = printOfSession();
    open(print);
    // Used to aim 20 pixels inside the right edge, well past the end of a short name like Drums.
    const int rowWidth = picker->categoryList()->viewport()->width();
    const struct {
        const char *what;
        QString category;
        int x;
        bool toggles;
    } cases[] = {
        {"the box", u"Drums"_s, 24, true},
        {"the name", u"Drums"_s, kNameInRow, true},
        {"the row past the name", u"Drums"_s, rowWidth - 20, false},
        {"the warning", u"Bass"_s, 24, false},
        {"the name beside the warning", u"Bass"_s, kNameInRow, true},
    };
    for (const auto &c : cases) {
        // The cases share one open picker and leave their ticks behind: the second unticks what
        // the first ticked. Comparing the count before and after makes each case independent of
        // that state.
        const int before = changes;
        clickRow(picker->categoryList(), c.category, false, c.x);
        EXPECT_EQ(changes - before, c.toggles ? 1 : 0) << c.what;
    }
}

TEST_F(CategoryPickerTest, LogicsWalkJoinsTheCascadeButNeverTheColour) {
    // Only Logic's walk follows the aux's input on to the pad; Pro Tools' leaves the aux out.
    model()->sessionTracks.push_back(sessionTrack(u"Stem Aux"_s, u"Stem Bus"_s, kBlue, TrackType::aux, u"Bus 3"_s));
    model()->sessionTracks.push_back(sessionTrack(u"Pad"_s, u"Bus 3"_s, kBlue));
    exportCategories({category(u"Stems"_s, u"Stem Bus"_s)});
    outputs({u"Stem Bus"_s});
    for (const Daw own : {Daw::protools, Daw::logicpro}) {
        SCOPED_TRACE(enumName(own).toStdString());
        daw(own);
        // False is the view that lists all tracks, so the filter for exportable tracks plays no
        // part in the result.
        container.read(logicTracksViewVisualization)->setValue(false);
        const auto print = printOfSession();
        open(print);
        EXPECT_EQ((*print->categories)[0]->color, StickyHeadersListScreen::kMixedColor);
        clickCategory(u"Stems"_s);
        EXPECT_EQ(selectedNames(*print), own == Daw::logicpro ? (QStringList{u"Stem Aux"_s, u"Pad"_s}) : QStringList{});
        dialog->reject();
    }
}

TEST_F(PickerTest, CategoriesTakeTheirTracksSharedColourOrTheMixedOne) {
    struct ColourCase {
        const char *what;
        std::optional<QString> route;
        QRgb expected;
    };
    // Kick and Snare agree on blue, so Drum Bus gives blue; Bass is blue and Vox red on Mix Bus,
    // so that gives the mixed colour. A bus with no track also gives the mixed colour, while a
    // category without a route is left as it came.
    model()->sessionTracks = {sessionTrack(u"Kick"_s, u"Drum Bus"_s, kBlue), sessionTrack(u"Snare"_s, u"Drum Bus"_s, kBlue),
                              sessionTrack(u"Bass"_s, u"Mix Bus"_s, kBlue), sessionTrack(u"Vox"_s, u"Mix Bus"_s, kRed)};
    const std::vector<ColourCase> cases{
        {"one shared colour", u"Drum Bus"_s, kBlue},
        {"two colours", u"Mix Bus"_s, StickyHeadersListScreen::kMixedColor},
        {"no fed track", u"Empty Bus"_s, StickyHeadersListScreen::kMixedColor},
        {"no route keeps its colour", std::nullopt, 0xFF123456},
    };
    for (const ColourCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh print for each case, so the category under test is the only one and sits at
        // index 0.
        const auto print = printOfSession();
        print->categories->push_back(category(u"C"_s, c.route));
        setCategoriesColorBasedOnTracksExternal(context, print);
        EXPECT_EQ((*print->categories)[0]->color, c.expected);
    }
}

TEST_F(PickerTest, ThePrintGainsWhatTheSessionAddedAndSaysSoInTheLog) {
    model()->sessionTracks = {sessionTrack(u"Kick"_s), sessionTrack(u"Bass"_s, {}, kBlue, TrackType::aux, u"In 3"_s, false)};
    exportCategories({category(u"Drums"_s, u"Drum Bus"_s, true), category(u"Bass"_s, u"Bass Bus"_s)});
    // The print shares Kick and the category name Drums with the session but has another bus for
    // Drums. That way the test can tell an entry left alone from one replaced by the session's.
    auto print = PrintModel::create({.name = u"Fav"_s, .tracks = {sessionTrack(u"Kick"_s)}});
    print->categories->push_back(category(u"Drums"_s, u"Other Bus"_s));

    // Capturing starts after the setup, and the whole list is compared, so one extra or missing
    // message fails the test. Kick gets no line because the print already had it.
    test::LogCapture log;
    setCategoriesFromTracksExternal(context, print);

    EXPECT_EQ(log.messages(), (QStringList{
                                  u"DEBUG setCategoriesFromTracks: Print 'Fav' has 1 tracks before processing"_s,
                                  u"DEBUG setCategoriesFromTracks: Provider sessionTracks has 2 tracks"_s,
                                  u"DEBUG setCategoriesFromTracks: Added track 'Bass' to print 'Fav'"_s,
                                  u"DEBUG setCategoriesFromTracks: Print 'Fav' now has 2 tracks after processing"_s,
                              }));
    ASSERT_EQ(print->tracks.size(), 2u);
    const TrackModel &added = print->tracks[1];
    EXPECT_EQ(added.id, u"id-Bass"_s);
    EXPECT_EQ(added.input, u"In 3"_s);
    EXPECT_EQ(added.type, TrackType::aux);
    EXPECT_EQ(added.color, kBlue);
    EXPECT_FALSE(added.selected);
    EXPECT_TRUE(added.isExportable);
    ASSERT_EQ(print->categories->size(), 2u) << "a category of the same name is not added twice";
    EXPECT_EQ((*print->categories)[0]->routeOutput->name, u"Other Bus"_s);
    const auto &appended = (*print->categories)[1];
    EXPECT_EQ(appended->categoryName, u"Bass"_s);
    // Compares the pointers: two prints that held the same object would share its tick.
    EXPECT_NE(appended, container.read(exportCategoriesProvider)->categories()[1]) << "a copy, not the shared object";
}

// A tick on a category in one print must not show in another print, in the export categories, or
// in a print made later.
TEST_F(CategoryPickerTest, ATickInOnePrintLeavesEveryOtherPrintUntouched) {
    const auto first = printOfSession();
    const auto second = printOfSession();
    open(first);
    clickCategory(u"Drums"_s);
    ASSERT_TRUE((*first->categories)[0]->selected);
    dialog->reject();

    // One print was made before the tick and is opened only now, the other is made here, after it;
    // both take their categories in when they open.
    for (const auto &other : {second, printOfSession()}) {
        open(other);
        ASSERT_EQ(other->categories->size(), 3u);
        EXPECT_FALSE((*other->categories)[0]->selected);
        EXPECT_TRUE(selectedNames(*other).isEmpty());
        dialog->reject();
    }
    EXPECT_FALSE(container.read(exportCategoriesProvider)->categories()[0]->selected);
}

TEST_F(PickerTest, LogicListsExportableTracksUntilAllIsChosen) {
    model()->sessionTracks = {sessionTrack(u"Kick"_s), sessionTrack(u"Click"_s, {}, kRed, TrackType::audio, {}, false),
                              sessionTrack(u"Bass"_s)};
    const auto print = printOfSession();
    // Marks Click on the print's own copy, which is what the picker filters by.
    print->tracks[1].isExportable = false;

    daw(Daw::protools);
    open(print);
    EXPECT_EQ(picker->findChild<ElegantToggle *>(), nullptr);
    EXPECT_EQ(shownNames().size(), 3);
    dialog->reject();

    daw(Daw::logicpro);
    open(print);
    auto *toggle = picker->findChild<ElegantToggle *>(u"logicTracksToggle"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->selectedIndex(), 0);
    EXPECT_EQ(shownNames(), (QStringList{u"Kick"_s, u"Bass"_s}));
    // Both Kick and Click contain a "k", so only the filter for exportable tracks can have kept
    // Click out.
    type(u"k"_s);
    EXPECT_EQ(shownNames(), QStringList{u"Kick"_s}) << "the search keeps to exportable tracks";

    changes = 0;
    // Switching the view lists the tracks afresh without applying the search: Bass shows up
    // although the field still holds "k". Switching back does the same, so Bass stays in the list.
    toggle->pressSegment(1);
    EXPECT_FALSE(container.read(logicTracksViewVisualization)->value());
    EXPECT_EQ(shownNames(), (QStringList{u"Kick"_s, u"Click"_s, u"Bass"_s})) << "as for an empty search";
    EXPECT_EQ(picker->findChild<QLineEdit *>(u"searchTracks"_s)->text(), u"k"_s);
    toggle->pressSegment(0);
    EXPECT_TRUE(container.read(logicTracksViewVisualization)->value());
    EXPECT_EQ(shownNames(), (QStringList{u"Kick"_s, u"Bass"_s}));
    EXPECT_EQ(changes, 0) << "the toggle is no change of the print";
}

// Needs the fixture with categories, because the picker has no category list when there are none.
TEST_F(CategoryPickerTest, ArrowsFoldTheCardsWithoutTellingTheDialog) {
    open(printOfSession());
    changes = 0;
    click(u"tracksArrow"_s);
    click(u"categoriesArrow"_s);
    EXPECT_FALSE(picker->tracksExpanded());
    EXPECT_FALSE(picker->trackList()->isVisible());
    EXPECT_FALSE(picker->categoriesExpanded());
    EXPECT_FALSE(picker->categoryList()->isVisible());
    click(u"tracksArrow"_s);
    EXPECT_TRUE(picker->trackList()->isVisible());
    EXPECT_EQ(changes, 0);
}

// The refresh restarts the export screen, which restores only the favourites: with a custom print
// in the list it asks first, and only "Refresh" goes on.
TEST_F(CategoryPickerTest, RefreshAsksBeforeCustomPrintsGoThenRestartsTheScreenWithANewPrint) {
    const struct {
        const char *name;
        bool customPrint;
        // The alert's button clicked; empty: no alert expected.
        QString answer;
        bool refreshed;
    } cases[] = {
        {"only favourites: no question", false, {}, true},
        {"a custom print, Cancel", true, u"cancel"_s, false},
        {"a custom print, Refresh", true, u"confirm"_s, true},
    };
    // A refresh empties the tracks and the outputs, so both are kept here and put back for the
    // next round.
    const std::vector<TrackModel> sessionTracks = model()->sessionTracks;
    const std::vector<RouteOutput> sessionOutputs = container.read(routeOutputProvider)->routeOutputsExport;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exportScreensMade.clear();
        model()->clearPrintsQuietly();
        const auto favorite = printOfSession();
        favorite->favorite = true;
        model()->addPrint(favorite);
        if (c.customPrint) {
            model()->addPrint(printOfSession());
        }
        const std::size_t printsBefore = model()->prints().size();
        // This print is never added to the model's list, so it does not count as a custom print;
        // otherwise the first case would bring up the question too.
        open(printOfSession());
        click(u"refreshCategories"_s);
        if (!c.answer.isEmpty()) {
            QPointer<ConfirmationDialog> alert;
            // The alert comes up through the event loop some time after the click, so the test
            // spins until it exists.
            ASSERT_TRUE(test::spinUntil([&] { return (alert = window.findChild<ConfirmationDialog *>()) != nullptr; }));
            EXPECT_EQ(alert->findChild<QLabel *>(u"title"_s)->text(), u"Refresh session"_s);
            EXPECT_EQ(alert->findChild<ZeltaTextButton *>(u"confirm"_s)->label(), u"Refresh"_s);
            EXPECT_TRUE(model()->sessionTracks.size() > 0) << "nothing emptied while the question is open";
            if (c.answer == u"confirm"_s) {
                QPixmap shot = window.grab();
                // Grabbing the window leaves out a dialog that is a window of its own, so the
                // alert is painted over it at its mapped place. The temporary painter ends with
                // this statement, before the picture is saved.
                QPainter(&shot).drawPixmap(alert->mapTo(&window, QPoint()), alert->grab());
                test::saveScreenshot(shot, u"export-picker-refresh-dialog.png"_s);
            }
            QTest::mouseClick(alert->findChild<ZeltaTextButton *>(c.answer), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return alert.isNull(); }));
        }
        if (c.refreshed) {
            // The picker may be hidden or already deleted by now; either counts as closed.
            EXPECT_TRUE(test::spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
            // Exactly one restart, with the flag that opens the creation of a custom print.
            EXPECT_EQ(exportScreensMade, std::vector<bool>{true});
            EXPECT_TRUE(container.read(routeOutputProvider)->routeOutputsExport.empty());
            EXPECT_TRUE(model()->sessionTracks.empty());
            EXPECT_TRUE(model()->prints().empty());
            // The next round reads a session again.
            model()->sessionTracks = sessionTracks;
            container.read(routeOutputProvider)->routeOutputsExport = sessionOutputs;
        } else {
            // Lets queued events run first, so a restart that was wrongly under way would have a
            // chance to show.
            QCoreApplication::processEvents();
            EXPECT_TRUE(exportScreensMade.empty());
            EXPECT_EQ(model()->prints().size(), printsBefore) << "the custom print stays";
            EXPECT_FALSE(model()->sessionTracks.empty());
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(dialog->isVisible()) << "the picker stays open";
        }
        // After a refresh the dialog may be gone already. If not, it is closed and its deletion
        // awaited, so that the next round starts without an old picker.
        if (dialog) {
            dialog->reject();
            ASSERT_TRUE(test::spinUntil([&] { return dialog.isNull(); }));
        }
    }
}

// Without categories the picker offers a button of its own in place of the list, and no refresh;
// with categories the list, the refresh and the header's add button are there. Each layout is
// opened once.
TEST_F(PickerTest, BothAddButtonsOpenTheNewCategoryPrompt) {
    for (const bool withCategories : {false, true}) {
        SCOPED_TRACE(withCategories ? "header button" : "+ Add a category");
        exportCategories(withCategories ? ExportCategoryList{category(u"Drums"_s, u"Drum Bus"_s)} : ExportCategoryList{});
        open(printOfSession());
        EXPECT_EQ(picker->findChild<QListView *>(u"categoryList"_s) != nullptr, withCategories);
        EXPECT_EQ(picker->findChild<QWidget *>(u"refreshCategories"_s) != nullptr, withCategories);
        click(withCategories ? u"addCategory"_s : u"addCategoryButton"_s);
        QPointer<NewCategoryPrompt> prompt;
        ASSERT_TRUE(test::spinUntil([&] {
            // The cast gives null while the picker's dialog is still on top, so the loop ends only
            // when the prompt itself has been pushed.
            prompt = qobject_cast<NewCategoryPrompt *>(root->top().widget);
            return prompt != nullptr;
        }));
        prompt->reject();
        // Gone for good before the next round, so nothing of it outlives the navigators.
        ASSERT_TRUE(test::spinUntil([&] { return prompt.isNull(); }));
        // With the prompt gone the picker must be the top entry again, not closed along with it.
        EXPECT_EQ(root->top().widget, dialog.data());
        dialog->reject();
        ASSERT_TRUE(test::spinUntil([&] { return dialog.isNull(); }));
    }
}

} // namespace
} // namespace kavrin
