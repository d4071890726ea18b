/*
 * Checks the export categories and the store that holds them. A category is read from JSON,
 * written back and copied, with attention to its defaults, its key order and its colour number.
 * The store listens to the categories it holds and passes their notifications on to its own
 * listeners, so those tests count calls while categories are added, removed or replaced as a whole
 * list. Listener counts on the categories show that the store lets go of them.
 */
#include "models/export/export_category.h"

#include "../model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(ExportCategory, DefaultsKeyOrderAndRoundTrip) {
    const auto empty = ExportCategory::fromJson(Json::object());
    EXPECT_EQ(empty->id, QString());
    EXPECT_EQ(empty->categoryName, QString());
    EXPECT_EQ(empty->routeOutput, std::nullopt);
    EXPECT_EQ(empty->color, 0xFFFF6B3Du);
    EXPECT_FALSE(empty->match);
    EXPECT_FALSE(empty->selected);

    // Each field differs from its default, so one dropped while writing or reading would break the
    // round trip below.
    const auto full = ExportCategory::create({.categoryName = u"Drums"_s,
                                              .id = u"c1"_s,
                                              .color = 0x8000FF00,
                                              .match = true,
                                              .routeOutput = RouteOutput{u"Bus 3"_s, u"bus"_s},
                                              .selected = true});
    const Json j = full->toJson();
    EXPECT_EQ(test::keysOf(j),
              (std::vector<std::string>{"id", "categoryName", "routeOutput", "color", "match", "selected"}));
    // The alpha byte 0x80 sets the top bit, which makes the number 2147548928, too large for a
    // signed 32-bit integer. It has to stay positive in the JSON.
    EXPECT_EQ(j["color"], 0x8000FF00u);
    EXPECT_EQ(ExportCategory::fromJson(j)->toJson(), j);
    EXPECT_TRUE(empty->toJson()["routeOutput"].is_null());
}

TEST(ExportCategory, ColourIsAnArgbInteger) {
    // 16711680 is 0xFF0000, so the alpha byte is zero. The reader takes the number as it is and
    // doesn't fill in an opaque alpha.
    EXPECT_EQ(ExportCategory::fromJson(test::parse(R"({"color": 16711680})"))->color, 0x00FF0000u)
        << "no alpha bits means fully transparent red";
    const struct {
        const char *map;
        std::string key;
    } cases[] = {
        {R"({"color": "ff0000"})", "color"},
        {R"({"color": 1.5})", "color"},
        {R"({"id": 7})", "id"},
        {R"({"match": "true"})", "match"},
        {R"({"routeOutput": []})", "routeOutput"},
    };
    for (const auto &c : cases) {
        test::expectReadFails([&] { ExportCategory::fromJson(test::parse(c.map)); }, c.key, c.map);
    }
}

TEST(ExportCategory, CopyWithIsANewCategoryWithTheSameValues) {
    const auto source = ExportCategory::create(
        {.categoryName = u"Keys"_s, .id = u"k"_s, .color = 0xFF112233, .routeOutput = RouteOutput{u"Out 1"_s, {}}});
    const auto copy = source->copyWith();
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->toJson(), source->toJson());
    copy->categoryName = u"Changed"_s;
    EXPECT_EQ(source->categoryName, u"Keys"_s);
}

// The count goes up by one for each add, each removal and each notification from a held category:
// two adds give 2, a gives 3, its removal 4, b 5 and the repeated removal 6.
TEST(ExportLocalData, ListensToExactlyTheCategoriesItHolds) {
    ExportLocalData store;
    int notified = 0;
    store.addListener([&] { ++notified; });
    const auto a = ExportCategory::create({.categoryName = u"A"_s, .id = u"a"_s});
    const auto b = ExportCategory::create({.categoryName = u"B"_s, .id = u"b"_s});

    store.addCategory(a);
    store.addCategory(b);
    EXPECT_EQ(notified, 2);
    a->notifyListeners();
    EXPECT_EQ(notified, 3);

    store.removeCategory(a);
    EXPECT_EQ(notified, 4);
    a->notifyListeners();
    EXPECT_EQ(notified, 4) << "a removed category no longer reaches the store";
    EXPECT_EQ(a->listenerCount(), 0);
    b->notifyListeners();
    EXPECT_EQ(notified, 5);

    store.removeCategory(a);
    EXPECT_EQ(notified, 6) << "removing a category that isn't there still notifies";
    ASSERT_EQ(store.categories().size(), 1u);
    EXPECT_EQ(store.categories()[0], b);
}

// The category is shared and lives on after the store, so the store has to end its listening when
// it is destroyed. Otherwise the last notification would call into an object that no longer
// exists.
TEST(ExportLocalData, ACategoryOutlivingItsStoreKeepsNoListener) {
    const auto a = ExportCategory::create({.categoryName = u"A"_s, .id = u"a"_s});
    {
        ExportLocalData store;
        store.addCategory(a);
        EXPECT_EQ(a->listenerCount(), 1);
    }
    EXPECT_EQ(a->listenerCount(), 0);
    a->notifyListeners();
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

TEST(ExportCategory, FromExportCategoryKeepsIdNameAndRouteOnly) {
    // Colour, match and selected are set away from their defaults here, so the checks can tell a
    // reset field from a copied one.
    const auto source = ExportCategory::create({.categoryName = u"Vox"_s,
                                                .id = u"v"_s,
                                                .color = 0xFF00FF00,
                                                .match = true,
                                                .routeOutput = RouteOutput{u"Bus 9"_s, u"bus"_s},
                                                .selected = true});
    const auto fresh = ExportCategory::fromExportCategory(*source);
    EXPECT_NE(fresh, source);
    EXPECT_EQ(fresh->id, u"v"_s);
    EXPECT_EQ(fresh->categoryName, u"Vox"_s);
    EXPECT_EQ(fresh->color, ExportCategory::defaultColor);
    EXPECT_FALSE(fresh->match);
    EXPECT_FALSE(fresh->selected);
    ASSERT_TRUE(fresh->routeOutput.has_value());
    EXPECT_EQ(fresh->routeOutput->name, u"Bus 9"_s);
    EXPECT_EQ(fresh->routeOutput->type, u"bus"_s);
    // A category without a route gives a new one without a route, not one with an empty route.
    EXPECT_EQ(ExportCategory::fromExportCategory(*ExportCategory::create({}))->routeOutput, std::nullopt);
}

TEST(ExportLocalData, SetAllCategoriesTakesTheListItselfAndMovesItsListening) {
    ExportLocalData store;
    const auto old = ExportCategory::create({.categoryName = u"Old"_s, .id = u"o"_s});
    // Added before the counting listener, so the count starts at 0 with one category already held.
    store.addCategory(old);
    int notified = 0;
    store.addListener([&] { ++notified; });

    const auto fresh = ExportCategory::create({.categoryName = u"New"_s, .id = u"n"_s});
    auto list = std::make_shared<ExportCategoryList>(ExportCategoryList{fresh});
    store.setAllCategories(list);
    EXPECT_EQ(notified, 1);
    // Compares the pointers: the store keeps the caller's list, not a copy of it.
    EXPECT_EQ(store.categoryList(), list);

    old->notifyListeners();
    EXPECT_EQ(notified, 1) << "a category of the old list no longer reaches the store";
    EXPECT_EQ(old->listenerCount(), 0);
    fresh->notifyListeners();
    EXPECT_EQ(notified, 2);

    // The caller's list held one category, and adding through the store makes it two. Whoever
    // keeps the list sees the store's later changes.
    store.addCategory(ExportCategory::create({.categoryName = u"More"_s, .id = u"m"_s}));
    EXPECT_EQ(list->size(), 2u) << "the store edits the list it was given";
}

} // namespace
} // namespace kavrin
