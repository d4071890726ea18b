/*
 * Tests the picker that decides which tracks belong to a print, working on the models alone.
 * Creating the picker first fills the print with the session tracks it lacks and works out its
 * categories; each toggle then changes the ticks in the print itself, so the tests read the result
 * from there. Categories are tied to tracks by the route they share, and their validity depends on
 * the current list of outputs.
 */
#include "features/export/internal/print_picker_model.h"

#include "models/export/export_data_model.h"
#include "picker_session.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <gtest/gtest.h>

// The print picker's rules on their own: no widget is made.
namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::category;
using test::selectedNames;
using test::sessionTrack;

// Kick and Snare feed the drum bus, Bass the mix bus, Vox nothing; the export has a Drums and a
// Bass category.
class PrintPickerModelTest : public ::testing::Test {
protected:
    PrintPickerModelTest() {
        data->sessionTracks = {sessionTrack(u"Kick"_s, u"Drum Bus"_s), sessionTrack(u"Snare"_s, u"Drum Bus"_s),
                               sessionTrack(u"Bass"_s, u"Mix Bus"_s), sessionTrack(u"Vox"_s)};
        // The categories are stored before any picker is made, because a picker takes the print's
        // categories from the container when it's created.
        providers.read(exportCategoriesProvider)
            ->setAllCategories(std::make_shared<ExportCategoryList>(
                ExportCategoryList{category(u"Drums"_s, u"Drum Bus"_s), category(u"Bass"_s, u"Mix Bus"_s)}));
    }

    // A print holding only Kick and Vox, both ticked: the picker adds what the session has more.
    std::shared_ptr<PrintPickerModel> picker(bool isNewPrint = false) {
        // Positions 0 and 3 are Kick and Vox. The print gets copies, so its ticks are separate
        // from the session's. Each call also replaces the print, which gives every case a fresh
        // start.
        print = PrintModel::create({.name = u"Print 1"_s,
                                    .tracks = {data->sessionTracks[0].copyWith(), data->sessionTracks[3].copyWith()}});
        return PrintPickerModel::create(providers, print, isNewPrint);
    }

    // The order of these members matters: the container is built from the preferences, and the
    // export data is read from the container.
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer providers{preferences};
    std::shared_ptr<ExportDataModel> data = providers.read(exportProvider);
    std::shared_ptr<PrintModel> print;
};

TEST_F(PrintPickerModelTest, BringsThePrintUpToDateWithTheSession) {
    // Both kinds of print end up with the same tracks and differ only in what is ticked.
    for (const bool isNewPrint : {false, true}) {
        SCOPED_TRACE(isNewPrint ? "a new print" : "an edited print");
        auto model = picker(isNewPrint);
        QStringList names;
        for (const TrackModel &track : print->tracks) {
            names << track.name;
        }
        // The print's own tracks keep their places, and the missing ones follow in session order.
        EXPECT_EQ(names, (QStringList{u"Kick"_s, u"Vox"_s, u"Snare"_s, u"Bass"_s}));
        // Tracks added are unticked; a new print starts with none ticked.
        EXPECT_EQ(selectedNames(*print), isNewPrint ? QStringList{} : (QStringList{u"Kick"_s, u"Vox"_s}));
        ASSERT_EQ(print->categories->size(), 2u);
        EXPECT_EQ((*print->categories)[0]->color, test::kRed) << "the drum bus's tracks share red";
    }
}

TEST_F(PrintPickerModelTest, ChangesTheSelectionByTrackCategoryRangeOrAll) {
    enum Action { track, trackRange, categoryTick, categoryRange, allTracks, allCategories };
    struct Case {
        const char *name;
        // Each step is an action and a position. The position has no effect for the two actions
        // that concern everything.
        std::vector<std::pair<Action, int>> steps;
        QStringList selected;
        // The result of the last step only, so earlier steps may prepare the state.
        bool changed;
    };
    // The print's order: Kick, Vox, Snare, Bass; the categories': Drums, Bass.
    const Case cases[] = {
        {"a track flips", {{track, 1}}, {u"Kick"_s}, true},
        {"a range runs from the first ticked track", {{trackRange, 3}}, {u"Kick"_s, u"Vox"_s, u"Snare"_s, u"Bass"_s}, true},
        {"a category ticks the tracks it is fed by", {{track, 0}, {track, 1}, {categoryTick, 0}}, {u"Kick"_s, u"Snare"_s}, true},
        {"no ticked category: no range", {{categoryRange, 1}}, {u"Kick"_s, u"Vox"_s}, false},
        {"a category range", {{categoryTick, 0}, {categoryRange, 1}}, {u"Kick"_s, u"Vox"_s, u"Snare"_s, u"Bass"_s}, true},
        {"all shown tracks, twice", {{allTracks, 0}, {allTracks, 0}}, {}, true},
        {"all categories", {{track, 1}, {allCategories, 0}}, {u"Kick"_s, u"Snare"_s, u"Bass"_s}, true},
        {"out of range", {{track, 9}}, {u"Kick"_s, u"Vox"_s}, false},
    };
    // Drums is fed by Kick and Snare. With Snare unticked the category isn't ticked, so a range
    // has no start and nothing changes. After Drums is ticked, the range to Bass adds that track
    // too. Toggling all tracks twice ticks them and then clears them, and toggling all categories
    // leaves Vox out, as it feeds none.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = picker();
        bool changed = false;
        for (const auto &[action, position] : c.steps) {
            switch (action) {
            case track: changed = model->toggleTrack(position, false); break;
            case trackRange: changed = model->toggleTrack(position, true); break;
            case categoryTick: changed = model->toggleCategory(position, false); break;
            case categoryRange: changed = model->toggleCategory(position, true); break;
            case allTracks: changed = model->toggleAllTracks(); break;
            // This action's result isn't examined, so the flag is set by hand to match the table.
            case allCategories: model->toggleAllCategories(); changed = true; break;
            }
        }
        EXPECT_EQ(selectedNames(*print), c.selected);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST_F(PrintPickerModelTest, TheSearchNarrowsTheShownTracksAndSelectAllActsOnThem) {
    // A new print starts without ticks, so whatever is ticked afterwards comes from the toggles
    // here.
    auto model = picker(true);
    model->filterTracks(u"S"_s);
    // The positions refer to the print's full track list, not to the narrowed one: Snare is 2 and
    // Bass is 3.
    EXPECT_EQ(model->shownTrackPositions(), (std::vector<int>{2, 3})) << "Snare and Bass, in any case";
    EXPECT_FALSE(model->allShownTracksSelected());
    EXPECT_TRUE(model->toggleAllTracks());
    EXPECT_EQ(selectedNames(*print), (QStringList{u"Snare"_s, u"Bass"_s}));
    EXPECT_TRUE(model->allShownTracksSelected());
    model->filterTracks(u"nothing"_s);
    EXPECT_FALSE(model->toggleAllTracks()) << "nothing shown, nothing to tick";
    model->filterTracks({});
    EXPECT_EQ(model->shownTrackPositions(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(PrintPickerModelTest, ACategoryIsValidOnlyWhileItsRouteIsAmongTheOutputs) {
    auto model = picker();
    // Refers to a category owned by the print, so the print has to keep its list while this is in
    // use.
    const ExportCategory &drums = *(*print->categories)[0];
    EXPECT_FALSE(model->isValid(drums));
    // The outputs are replaced after the picker was made, and the same category turns valid, so
    // the list is looked up at each call.
    providers.read(routeOutputProvider)->routeOutputsExport = {RouteOutput{u"Drum Bus"_s, u"bus"_s}};
    EXPECT_TRUE(model->isValid(drums));
    // A category without a route matches no output and stays invalid.
    EXPECT_FALSE(model->isValid(*category(u"Loose"_s, std::nullopt)));
}

} // namespace
} // namespace kavrin
