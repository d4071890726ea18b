/*
 * Checks how the export stores pass changes on to a view that watches them through a
 * ProviderContainer. The view subscribes with watch and counts its callbacks in heard, while read
 * fetches the same store without subscribing. Items tell their store of a change and the store
 * tells the view, so an item taken out of the store must fall silent. Assigning a plain field such
 * as selected or categoryName notifies nobody.
 */
#include "state/providers.h"

#include "state_test_support.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

class ExportStoresTest : public ::testing::Test {
protected:
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    int heard = 0;
    // Declared last and so destroyed first, while the container and the counter its callbacks use
    // still exist.
    Subscriptions view;
};

TEST_F(ExportStoresTest, AViewWatchingTheExportDataHearsItsPrintsUntilTheyAreRemoved) {
    const auto model = container.watch(exportProvider, view, [&] { ++heard; });
    const auto favourite = PrintModel::create({.name = u"Fav"_s});
    const auto plain = PrintModel::create({.name = u"Plain"_s});
    model->addPrint(favourite);
    model->addPrint(plain);
    heard = 0;

    favourite->setFavorites();
    plain->selected = true;
    favourite->selected = true;
    EXPECT_EQ(heard, 1) << "a print's change reaches the view through the store";

    // Both prints are selected, yet with false the favourite stays and only the plain one goes.
    // The removal counts as one notification, taking heard from 1 to 2.
    model->removeSelectedPrints(false);
    ASSERT_EQ(model->prints().size(), 1u);
    EXPECT_EQ(model->prints()[0], favourite);
    plain->setFavorites();
    EXPECT_EQ(heard, 2) << "the removal notified; the removed print no longer does";

    model->removePrint(favourite);
    favourite->setFavorites();
    EXPECT_EQ(heard, 3);
}

TEST_F(ExportStoresTest, TheSettingsPageEditsACopyAndConfirmingRewiresTheStoredCategories) {
    const auto stored = container.watch(exportCategoriesProvider, view, [&] { ++heard; });
    const auto drums = ExportCategory::create({.categoryName = u"Drums"_s,
                                               .id = u"1"_s,
                                               .color = 0xFF00FF00,
                                               .routeOutput = RouteOutput{u"Drum Bus"_s, u"bus"_s},
                                               .selected = true});
    stored->addCategory(drums);

    // Opening the page: the working copy gets fresh categories.
    const auto working = container.read(tempExportCategoriesProvider);
    auto copies = std::make_shared<ExportCategoryList>();
    for (const auto &category : stored->categories()) {
        // The copy takes over name and output but starts with the default colour and unselected;
        // drums is selected so that this shows.
        copies->push_back(ExportCategory::fromExportCategory(*category));
    }
    working->setAllCategories(copies);
    heard = 0;
    const auto copy = working->categories().at(0);
    EXPECT_EQ(copy->color, ExportCategory::defaultColor);
    EXPECT_FALSE(copy->selected);
    ASSERT_TRUE(copy->routeOutput);
    EXPECT_EQ(copy->routeOutput->name, u"Drum Bus");
    copy->categoryName = u"Beats"_s;
    // Writing the name was silent, so this call is needed to give a wrongly linked store something
    // to hear.
    copy->notifyListeners();
    EXPECT_EQ(heard, 0) << "editing the working copy leaves the stored categories alone";
    EXPECT_EQ(drums->categoryName, u"Drums");

    // Confirming: the stored list takes copies of the working ones.
    auto confirmed = std::make_shared<ExportCategoryList>();
    for (const auto &category : working->categories()) {
        // Copied a second time, so the stored list and the working one share no category object
        // and a later edit of the working copy cannot reach the store.
        confirmed->push_back(ExportCategory::fromExportCategory(*category));
    }
    stored->setAllCategories(confirmed);
    EXPECT_EQ(heard, 1);
    drums->notifyListeners();
    EXPECT_EQ(heard, 1) << "the old category is no longer listened to";
    stored->categories().at(0)->notifyListeners();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(stored->categories().at(0)->categoryName, u"Beats");
}

TEST_F(ExportStoresTest, PrintDialogValuesAreSharedFlags) {
    const auto index = container.watch(selectedAudioFormatIndexProvider, view, [&] { ++heard; });
    const auto formats = container.read(exportAudioFormatsProvider);
    formats->addAudioFormat();
    formats->addAudioFormat();
    index->setValue(1);
    // Sets the value that is already there and must stay silent, which leaves heard at 1.
    index->setValue(1);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(container.read(selectedAudioFormatIndexProvider)->value(), 1);

    const auto format = formats->formats().at(1);
    int formatHeard = 0;
    format->addListener([&] { ++formatHeard; });
    format->toggleIncludeAutomations();
    // Fetches the format anew from the container: the toggle from false to true shows there
    // because both reads lead to the same object.
    EXPECT_TRUE(container.read(exportAudioFormatsProvider)->formats().at(1)->includeAutomations);
    EXPECT_EQ(formatHeard, 1);

    container.read(printCancelledProvider)->setValue(true);
    EXPECT_TRUE(container.read(printCancelledProvider)->value());
    container.read(logicTracksViewVisualization)->setValue(false);
    EXPECT_FALSE(container.read(logicTracksViewVisualization)->value());
}

} // namespace
} // namespace kavrin
