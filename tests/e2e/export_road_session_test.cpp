// The Export screen's hold on what the user made there: the app bar's refresh asks before custom
// prints go, and a category by source selects the tracks routed to it or says why it can't.

#include "models/export/export_category.h"
#include "printing_road.h"
#include "ui/shell/confirmation_dialog.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::PrintingRoad;

TEST(ExportRoad, TheAppBarsRefreshAsksBeforeCustomPrintsGo) {
    PrintingRoad road;
    ExportMain *screen = road.waitForExportScreen(u"Alpha"_s);
    ASSERT_NE(screen, nullptr);
    ASSERT_NO_FATAL_FAILURE(road.createPrintInTheDialog(u"Drums"_s, {u"Kick"_s, u"Snare"_s}));
    const auto model = road.providers.read(exportProvider);
    ASSERT_EQ(model->prints().size(), 1u);

    // Cancel keeps the print and the screen; Refresh reads the session afresh without it.
    for (const QString &answer : {u"cancel"_s, u"confirm"_s}) {
        // Cancel has to come first: it leaves the print in place for the confirm pass, which
        // removes it.
        SCOPED_TRACE(answer.toStdString());
        PrintingRoad::clickNamed(road.exportScreen(), u"exportRefresh"_s);
        // A QPointer turns null when its object is deleted, so the wait below sees the dialog
        // really gone without touching a dangling pointer.
        const QPointer<ConfirmationDialog> alert = road.waitForPopup<ConfirmationDialog>();
        ASSERT_FALSE(alert.isNull());
        EXPECT_EQ(alert->findChild<QLabel *>(u"title"_s)->text(), u"Refresh session"_s);
        EXPECT_EQ(model->prints().size(), 1u) << "nothing goes while the question is open";
        PrintingRoad::click(alert->findChild<QWidget *>(answer));
        ASSERT_TRUE(test::spinUntil([&] { return alert.isNull(); }));
        if (answer == u"cancel"_s) {
            // There is no event to wait for when nothing should happen, so pending events run once
            // to let a refresh show itself before the checks.
            QCoreApplication::processEvents();
            EXPECT_EQ(road.exportScreen(), screen);
            ASSERT_EQ(model->prints().size(), 1u);
            EXPECT_EQ(model->prints().front()->name, u"Drums"_s);
        } else {
            // The old and the new screen both show Alpha, so the name can't tell them apart; the
            // changed pointer proves the replacement before the wait for the session.
            ASSERT_TRUE(test::spinUntil([&] { return road.exportScreen() != screen; }));
            ASSERT_NE(road.waitForExportScreen(u"Alpha"_s), nullptr);
            // This is the model read before the loop, so the refresh must have emptied that same
            // object.
            EXPECT_TRUE(model->prints().empty());
        }
    }
}

// Kick and Snare go to "Drum Bus"; nothing goes to "Vocal Bus". The categories come after the
// screen read the session, so its start ran no bus read.
TEST(ExportRoad, ACategoryBySourceSelectsTheTracksRoutedToItOrSaysWhyNot) {
    PrintingRoad road([](PrintingRoad &self, test::OrderedJson &) {
        // The answer has three parts split by the marker line: track names, input selectors and
        // outputs, matched by position. The third and fourth outputs are "Out 1-2", so Bass and
        // Vox belong to neither category. The literals are broken after \x1f because a hex escape
        // swallows every hex digit that follows: unbroken, the "Ba" of "Bass" would become part of
        // the escape.
        self.firstRules.push_back(
            {{"tool", "osascript"},
             {"contains", "-- kavrin: bus scrape"},
             {"stderr", "\x1f" "Kick - Audio Track \x1f" "Snare - Audio Track \x1f" "Bass - Audio Track \x1f"
                        "Vox - Audio Track \n@@@Zelta@@@\n"
                        "\x1f" "Audio Input Path selector\n\"In 1\"\x1f" "Audio Input Path selector\n\"In 2\"\x1f"
                        "Audio Input Path selector\n\"In 3\"\x1f" "Audio Input Path selector\n\"In 4\"\n"
                        "@@@Zelta@@@\n\x1f" "Drum Bus\x1f" "Drum Bus\x1f" "Out 1-2\x1f" "Out 1-2\n"}});
    });
    ASSERT_NE(road.waitForExportScreen(u"Alpha"_s), nullptr);
    const auto categories = road.providers.read(exportCategoriesProvider);
    // The route carries the prefix "Active. " while the scripted answer says plain "Drum Bus", so
    // the match has to work without the prefix.
    categories->addCategory(ExportCategory::create(
        {.categoryName = u"Drums"_s, .id = u"drums"_s, .routeOutput = RouteOutput{u"Active. Drum Bus"_s, u"bus"_s}}));
    categories->addCategory(ExportCategory::create(
        {.categoryName = u"Vocals"_s, .id = u"vocals"_s, .routeOutput = RouteOutput{u"Active. Vocal Bus"_s, u"bus"_s}}));

    PrintingRoad::clickNamed(road.exportScreen(), u"emptyStateButton"_s);
    auto *dialog = road.waitForPopup<AddOrEditPrintDialog>();
    ASSERT_NE(dialog, nullptr);
    StickyHeadersListScreen *picker = dialog->picker();
    // Reads the selection from the dialog's print rather than from the list's rows, so it shows
    // what would be printed.
    const auto selected = [&] {
        QStringList names;
        for (const TrackModel &track : dialog->print()->tracks) {
            if (track.selected) {
                names << track.name;
            }
        }
        return names;
    };
    // ASSERT_EQ returns only from this lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test when the category isn't listed.
    const auto clickCategory = [&](const QString &name) {
        QListView *list = picker->categoryList();
        const QModelIndexList found =
            list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        const QRect row = list->visualRect(found[0]);
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.center().y()));
    };
    auto *notice = picker->findChild<QLabel *>(u"categoryNotice"_s);
    ASSERT_NE(notice, nullptr);

    ASSERT_NO_FATAL_FAILURE(clickCategory(u"Drums"_s));
    // The bus read runs a script after the click, so the selection is waited for; on a timeout the
    // message lists what was selected.
    EXPECT_TRUE(test::spinUntil([&] { return selected() == QStringList{u"Kick"_s, u"Snare"_s}; }))
        << selected().join(u", "_s).toStdString();
    EXPECT_FALSE(notice->isVisible());

    ASSERT_NO_FATAL_FAILURE(clickCategory(u"Vocals"_s));
    // Waiting for the notice first means the selection below is checked after the category was
    // handled, not before.
    EXPECT_TRUE(test::spinUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->text(), u"No track of the session is routed to \"Vocal Bus\"."_s);
    // A category without tracks leaves the earlier selection as it was instead of clearing it.
    EXPECT_EQ(selected(), (QStringList{u"Kick"_s, u"Snare"_s}));
    dialog->reject();
}

} // namespace
} // namespace kavrin
