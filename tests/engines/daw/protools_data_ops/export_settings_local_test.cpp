/*
 * Checks how favourite prints, export categories and export presets are stored as JSON text and
 * read back. The print tests put hand-made text into in-memory preferences, load it into a model
 * that already holds prints and session tracks, then look at the model, the count of entries left
 * out, the log and the backup key. The tracks of a loaded print come from the session by way of
 * its categories' routes, so the session must be in place before the load. Stored lists are read
 * entry by entry, while a preset file is refused as a whole at the first bad part.
 */
#include "engines/daw/protools_data_ops/export_settings_local.h"

#include "log_capture.h"
#include "models/export/export_data_model.h"
#include "state/preferences.h"
#include "state/utility_states.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Opaque colours, written as 0xAARRGGBB.
constexpr quint32 kRed = 0xFFCC0000;
constexpr quint32 kBlue = 0xFF0000CC;

QString key(const char *name) { return QString::fromLatin1(name); }

QStringList localNames(const std::vector<TrackModel> &tracks) {
    QStringList out;
    for (const TrackModel &t : tracks) {
        out << t.name;
    }
    return out;
}

QStringList printNames(const ExportDataModel &model) {
    QStringList out;
    for (const auto &print : model.prints()) {
        out << print->name;
    }
    return out;
}

// Without a route the category has no route output at all, not one with an empty name. The default
// colour belongs to no session track, so a test can tell whether loading has recoloured the
// category.
Json category(const QString &name, std::optional<QString> route, bool selected, quint32 color = 0xFF123456) {
    auto made = ExportCategory::create({.categoryName = name,
                                        .id = name + u"-id"_s,
                                        .color = color,
                                        .routeOutput = route ? std::optional(RouteOutput{*route, u"bus"_s})
                                                             : std::nullopt,
                                        .selected = selected});
    return made->toJson();
}

// Built by hand and not from a PrintModel, so that a test can store values the loader has to
// replace, or break a single field. An empty category list is stored as an empty array.
Json storedPrint(const QString &name, std::vector<Json> categories, bool solo = true) {
    // Index 7, the selected flag and the track "Stale" must not survive loading: the position
    // comes from the model, the selection is cleared and the tracks are looked up again.
    return {{"format", {{"channel", "stereo"}, {"individualTracks", false}}},
            {"index", 7},
            {"name", name.toStdString()},
            {"selected", true},
            {"tracks", Json::array({TrackModel({.name = u"Stale"_s}).toJson()})},
            {"categories", categories},
            {"favorite", true},
            {"isSetSoloExport", solo}};
}

// A session whose buses group its tracks by colour, a model with a custom print and an old
// favourite, and the preferences the favourites are read from.
class FavoritePrints : public ::testing::Test {
protected:
    FavoritePrints() {
        // The colours per bus matter: Drums is all red and Bass Bus all blue, so their categories
        // can take that colour, while Keys Bus mixes red and blue and has no single one.
        model->sessionTracks = {
            TrackModel({.color = kRed, .id = u"k"_s, .name = u"Kick"_s, .output = u"Drums"_s}),
            TrackModel({.color = kRed, .id = u"s"_s, .name = u"Snare"_s, .output = u"Drums"_s}),
            TrackModel({.color = kBlue, .id = u"b"_s, .name = u"Bass"_s, .output = u"Bass Bus"_s}),
            TrackModel({.color = kRed, .id = u"y"_s, .name = u"Keys"_s, .output = u"Keys Bus"_s}),
            TrackModel({.color = kBlue, .id = u"z"_s, .name = u"Synth"_s, .output = u"Keys Bus"_s}),
            TrackModel({.color = kBlue, .id = u"v"_s, .name = u"Vocal"_s, .output = u"Main"_s}),
        };
        // One print of each kind: loading a list replaces the favourite "Old" but has to keep
        // "Custom" at the front.
        model->addPrint(PrintModel::create({.name = u"Custom"_s}));
        model->addPrint(PrintModel::create({.name = u"Old"_s, .favorite = true}));
    }

    void store(const Json &list) { preferences.setValue(key(favoritePrintsKey), QString::fromStdString(list.dump())); }

    // Gives null when no print has the name, and the first one when names repeat.
    std::shared_ptr<PrintModel> printNamed(const QString &name) const {
        for (const auto &print : model->prints()) {
            if (print->name == name) {
                return print;
            }
        }
        return nullptr;
    }

    MemoryPreferences preferences;
    UtilityStates utility;
    // Made before the constructor body runs, which fills it. Each test gets a new fixture, so no
    // print or track carries over.
    std::shared_ptr<ExportDataModel> model = ExportDataModel::create();
    test::LogCapture log;
};

TEST_F(FavoritePrints, RebuildsEachFromTheSessionAndLeavesOutOnlyTheUnreadable) {
    Json broken = storedPrint(u"Broken"_s, {});
    // A channel the reader does not know makes this one entry unreadable, while the rest of its
    // record stays well formed.
    broken["format"]["channel"] = "quad";
    const Json stored = Json::array({
        // The route-less category in the middle costs the print nothing but its own tracks.
        storedPrint(u"Rhythm"_s,
                    {category(u"Drums"_s, u"Active. Drums"_s, true), category(u"Loose"_s, std::nullopt, true),
                     category(u"Bass"_s, u"Bass Bus"_s, true)},
                    false),
        broken,
        storedPrint(u"Keys"_s, {category(u"Keys"_s, u"Keys Bus"_s, true), category(u"Off"_s, u"Main"_s, false)}),
        storedPrint(u"Twice"_s, {category(u"A"_s, u"Drums"_s, true), category(u"B"_s, u"Drums"_s, true)}),
        storedPrint(u"Nothing"_s, {category(u"Drums"_s, u"Drums"_s, false)}),
    });
    store(stored);

    const StoredEntriesRead read = getFavoritePrintsLocal(preferences, utility, *model);

    EXPECT_EQ(read.leftOut, 1);
    // The log counts from 1: the broken print sits at array index 1 and is reported as print 2.
    EXPECT_TRUE(log.contains(u"Favorite print 2 could not be read and was left out"_s)) << log.lines().join('\n').toStdString();
    // The old favourite is gone; the rebuilt ones follow the custom print in stored order.
    EXPECT_EQ(printNames(*model), (QStringList{u"Custom"_s, u"Rhythm"_s, u"Keys"_s, u"Twice"_s, u"Nothing"_s}));

    const auto rhythm = printNamed(u"Rhythm"_s);
    // Tracks come in category order, and within a category in session order. "Active. Drums"
    // matches the bus "Drums" because the state word is dropped first; Loose adds nothing, then
    // Bass Bus adds Bass.
    EXPECT_EQ(localNames(rhythm->tracks), (QStringList{u"Kick"_s, u"Snare"_s, u"Bass"_s}));
    // The print stands right after Custom, at position 1; the stored 7 is not used.
    EXPECT_EQ(rhythm->index, 1);
    // The solo setting is taken from the stored record, here false, unlike the selected flag
    // below, which is stored as true and comes back false.
    EXPECT_FALSE(rhythm->isSetSoloExport);
    EXPECT_TRUE(rhythm->favorite);
    EXPECT_FALSE(rhythm->selected);
    const ExportCategoryList &rhythmCategories = *rhythm->categories;
    EXPECT_EQ(rhythmCategories[0]->color, kRed);
    EXPECT_EQ(rhythmCategories[1]->color, 0xFF123456u) << "a category without tracks keeps its colour";
    EXPECT_EQ(rhythmCategories[2]->color, kBlue);

    const auto keys = printNamed(u"Keys"_s);
    EXPECT_EQ(localNames(keys->tracks), (QStringList{u"Keys"_s, u"Synth"_s}));
    EXPECT_EQ((*keys->categories)[0]->color, ExportCategory::defaultColor) << "two colours give the default";
    // Off routes to Main, where the blue Vocal goes, so colouring it by mistake would show up here
    // as kBlue.
    EXPECT_EQ((*keys->categories)[1]->color, 0xFF123456u) << "an unselected category is not coloured";

    // Both categories point to Drums, and each adds its tracks without looking at what the print
    // already has, so Kick and Snare appear twice.
    EXPECT_EQ(localNames(printNamed(u"Twice"_s)->tracks), (QStringList{u"Kick"_s, u"Snare"_s, u"Kick"_s, u"Snare"_s}));
    // The only category is unselected, so no route is followed, yet the print itself is kept and
    // not counted as left out.
    EXPECT_TRUE(printNamed(u"Nothing"_s)->tracks.empty());

    // Every track a favourite took is marked, in the print and in the session list.
    for (const TrackModel &t : rhythm->tracks) {
        EXPECT_TRUE(t.selected) << t.name.toStdString();
    }
    QStringList marked;
    for (const TrackModel &t : model->sessionTracks) {
        if (t.selected) {
            marked << t.name;
        }
    }
    // Vocal stays unmarked: the one category that routes to Main is unselected. The order is that
    // of the session, not of the prints.
    EXPECT_EQ(marked, (QStringList{u"Kick"_s, u"Snare"_s, u"Bass"_s, u"Keys"_s, u"Synth"_s}));

    // What was stored stays whole under the backup key, so the next rewrite loses nothing.
    EXPECT_EQ(preferences.getString(key(favoritePrintsBackupKey)), QString::fromStdString(stored.dump()));
    // Loading does not rewrite the main key, so the unreadable entry is still there until the
    // favourites are next written.
    EXPECT_EQ(preferences.getString(key(favoritePrintsKey)), QString::fromStdString(stored.dump()));
}

TEST_F(FavoritePrints, AStoredTextThatIsNoListChangesNothing) {
    // The first text does not parse; the second is valid JSON but an object, not an array. Either
    // way the whole text counts as one entry left out.
    for (const QString &text : {u"{not json"_s, u"{\"name\":\"x\"}"_s}) {
        SCOPED_TRACE(text.toStdString());
        preferences.setValue(key(favoritePrintsKey), text);
        const StoredEntriesRead read = getFavoritePrintsLocal(preferences, utility, *model);
        EXPECT_EQ(read.leftOut, 1);
        EXPECT_EQ(printNames(*model), (QStringList{u"Custom"_s, u"Old"_s}));
        // The second round overwrites the backup of the first, so the key holds the latest
        // unreadable text.
        EXPECT_EQ(preferences.getString(key(favoritePrintsBackupKey)), text);
        EXPECT_TRUE(log.contains(u"Raw string: "_s + text));
    }
}

// A missing key differs from a list that was read: the favourite already in the model stays, and
// there is no text to back up.
TEST_F(FavoritePrints, NothingStoredChangesNothing) {
    const StoredEntriesRead read = getFavoritePrintsLocal(preferences, utility, *model);
    EXPECT_EQ(read.leftOut, 0);
    EXPECT_EQ(printNames(*model), (QStringList{u"Custom"_s, u"Old"_s}));
    EXPECT_FALSE(preferences.contains(key(favoritePrintsBackupKey)));
}

TEST_F(FavoritePrints, AFullyReadListMakesNoBackup) {
    store(Json::array({storedPrint(u"Rhythm"_s, {category(u"Drums"_s, u"Drums"_s, true)})}));
    EXPECT_EQ(getFavoritePrintsLocal(preferences, utility, *model).leftOut, 0);
    EXPECT_FALSE(preferences.contains(key(favoritePrintsBackupKey)));
}

TEST_F(FavoritePrints, WithLogicTheLogicWalkAddsTracksNotNamedYet) {
    // Lead goes to Mix directly. Vox only reaches it through Vox Bus, which is Lead's input, so
    // finding it needs the walk that follows inputs.
    model->sessionTracks = {
        TrackModel({.id = u"l"_s, .input = u"Vox Bus"_s, .name = u"Lead"_s, .output = u"Mix"_s}),
        TrackModel({.id = u"v"_s, .name = u"Vox"_s, .output = u"Vox Bus"_s}),
    };
    store(Json::array({storedPrint(u"Mix"_s, {category(u"Mix"_s, u"Mix"_s, true)})}));
    // Has to be set before the load, because the tracks are looked up during it. Lead must still
    // appear just once, although it outputs straight to Mix and both walks can find it.
    utility.setDawSession(Daw::logicpro);
    getFavoritePrintsLocal(preferences, utility, *model);
    EXPECT_EQ(localNames(printNamed(u"Mix"_s)->tracks), (QStringList{u"Lead"_s, u"Vox"_s}));
}

TEST_F(FavoritePrints, ARewriteKeepsTheFavouritesInOrderAndReadsBackTheSame) {
    // Old and Later are favourites and Custom is not, so two of the three prints are written, in
    // model order.
    model->addPrint(PrintModel::create({.name = u"Later"_s, .favorite = true}));
    writeFavoritePrints(preferences, *model);
    const Json written = Json::parse(preferences.getString(key(favoritePrintsKey))->toStdString());
    ASSERT_TRUE(written.is_array());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["name"], "Old");
    EXPECT_EQ(written[1]["name"], "Later");

    // The model still holds both favourites here. They are replaced by the ones read back, so
    // neither name shows up twice.
    getFavoritePrintsLocal(preferences, utility, *model);
    EXPECT_EQ(printNames(*model), (QStringList{u"Custom"_s, u"Old"_s, u"Later"_s}));
}

TEST_F(FavoritePrints, FromAFileReadsThatTextAndNeverTheStoredOne) {
    store(Json::array({storedPrint(u"Stored"_s, {})}));
    // The bare number 5 is no print record, which gives the one entry left out.
    const QString file = QString::fromStdString(Json::array({storedPrint(u"FromFile"_s, {}), 5}).dump());
    const StoredEntriesRead read = getFavoritePrintsLocal(preferences, utility, *model, file);
    EXPECT_EQ(read.leftOut, 1);
    EXPECT_EQ(printNames(*model), (QStringList{u"Custom"_s, u"FromFile"_s}));
    EXPECT_FALSE(preferences.contains(key(favoritePrintsBackupKey))) << "the file is still there";
}

struct CategoriesCase {
    const char *name;
    // No value means the key is never set, which is not the same as storing an unreadable text.
    std::optional<QString> stored;
    QStringList expected;
    int leftOut;
};

class StoredCategories : public ::testing::TestWithParam<CategoriesCase> {};

TEST_P(StoredCategories, LoadEntryByEntry) {
    const CategoriesCase &c = GetParam();
    MemoryPreferences preferences;
    if (c.stored) {
        preferences.setValue(key(exportCategoriesKey), *c.stored);
    }
    ExportLocalData categories;
    // Shows whether the load replaced the list: "Before" is gone once a list has been read and
    // still there when the text gave none.
    categories.addCategory(ExportCategory::create({.categoryName = u"Before"_s, .id = u"0"_s}));
    test::LogCapture log;

    const StoredEntriesRead read = getExportSettingsLocal(preferences, categories);

    QStringList loaded;
    for (const auto &category : categories.categories()) {
        loaded << category->categoryName;
    }
    EXPECT_EQ(loaded, c.expected);
    EXPECT_EQ(read.leftOut, c.leftOut);
    // The backup exists exactly when something was left out, and then holds the full raw text,
    // including the entries that were read.
    EXPECT_EQ(preferences.getString(key(exportCategoriesBackupKey)), c.leftOut > 0 ? c.stored : std::nullopt);
}

QString categoriesText(std::vector<Json> entries) {
    return QString::fromStdString(Json{{"categories", entries}, {"version", "export"}}.dump());
}

// A text that fails as a whole keeps "Before" and counts as 1, however much it held. A bad entry
// such as 42 costs only itself, so Drums and Bass on either side still load. A single category
// object without the "categories" wrapper is read as a list of one.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredCategories,
    ::testing::Values(
        CategoriesCase{"absent", std::nullopt, {u"Before"_s}, 0},
        CategoriesCase{"list", categoriesText({category(u"Drums"_s, u"Drums"_s, false), category(u"Bass"_s, {}, false)}),
                       {u"Drums"_s, u"Bass"_s}, 0},
        CategoriesCase{"singleObject", QString::fromStdString(category(u"Solo"_s, u"Drums"_s, false).dump()),
                       {u"Solo"_s}, 0},
        CategoriesCase{"oneUnreadable",
                       categoriesText({category(u"Drums"_s, {}, false), Json(42), category(u"Bass"_s, {}, false)}),
                       {u"Drums"_s, u"Bass"_s}, 1},
        CategoriesCase{"notJson", u"{\"categories\":["_s, {u"Before"_s}, 1},
        CategoriesCase{"categoriesNoList", u"{\"categories\":\"Drums\"}"_s, {u"Before"_s}, 1}),
    [](const ::testing::TestParamInfo<CategoriesCase> &info) { return std::string(info.param.name); });

TEST(StoredCategoriesSave, WritesTheRecordThatReadsBackTheSame) {
    MemoryPreferences preferences;
    ExportLocalData categories;
    categories.addCategory(ExportCategory::create(
        {.categoryName = u"Drums"_s, .id = u"1"_s, .color = kRed, .routeOutput = RouteOutput{u"Drum Bus"_s, u"bus"_s}}));
    categories.addCategory(ExportCategory::create({.categoryName = u"Loose"_s, .id = u"2"_s}));
    saveExportSettingsLocal(preferences, categories);

    const QString text = *preferences.getString(key(exportCategoriesKey));
    // Pins the key order in the text as well: categories before version, and the id first in each
    // category.
    EXPECT_TRUE(text.startsWith(u"{\"categories\":[{\"id\":\"1\""_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"],\"version\":\"export\"}"_s)) << text.toStdString();

    ExportLocalData read;
    getExportSettingsLocal(preferences, read);
    ASSERT_EQ(read.categories().size(), 2u);
    // Comparing the full JSON covers every stored field, for the category with a route and for the
    // one without.
    EXPECT_EQ(read.categories()[0]->toJson(), categories.categories()[0]->toJson());
    EXPECT_EQ(read.categories()[1]->toJson(), categories.categories()[1]->toJson());
}

TEST(ExportPresetFiles, PathAndNameOfAChosenFile) {
    struct Case {
        QString chosen;
        QString path;
        QString name;
    };
    // The suffix is added only when the path does not end in it. The name loses the folder and
    // repeated suffixes too: "Mix.zelta.zelta" gives "Mix", while the folder "v1.zelta" stays
    // untouched in the path.
    for (const Case &c : {Case{u"/p/Mix"_s, u"/p/Mix.zelta"_s, u"Mix"_s},
                          Case{u"/p/Mix.zelta"_s, u"/p/Mix.zelta"_s, u"Mix"_s},
                          Case{u"/p/v1.zelta/Mix.zelta.zelta"_s, u"/p/v1.zelta/Mix.zelta.zelta"_s, u"Mix"_s}}) {
        EXPECT_EQ(exportPresetPath(c.chosen), c.path);
        EXPECT_EQ(exportPresetName(c.chosen), c.name);
    }
}

TEST(ExportPresetFiles, WritesTheKeysInOrderAndOnlyFavourites) {
    ExportLocalData categories;
    categories.addCategory(ExportCategory::create({.categoryName = u"Drums"_s, .id = u"1"_s}));
    auto model = ExportDataModel::create();
    model->addPrint(PrintModel::create({.name = u"Custom"_s}));
    model->addPrint(PrintModel::create({.name = u"Fav"_s, .favorite = true}));
    const Json preset = Json::parse(exportPresetText(categories.categories(), *model).toStdString());
    std::vector<std::string> keys;
    // Iteration follows the order in the text, not the alphabet, which would put favoritePrints
    // before version.
    for (const auto &[k, v] : preset.items()) {
        keys.push_back(k);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"categories", "version", "favoritePrints"}));
    EXPECT_EQ(preset["version"], "export");
    ASSERT_EQ(preset["favoritePrints"].size(), 1u);
    EXPECT_EQ(preset["favoritePrints"][0]["name"], "Fav");

    const std::optional<ExportPreset> read = readExportPreset(exportPresetText(categories.categories(), *model));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->categories.size(), 1u);
    EXPECT_EQ(read->categories[0]->categoryName, u"Drums"_s);
    ASSERT_TRUE(read->favoritePrints);
    EXPECT_EQ(read->favoritePrints->size(), 1u);
}

// A preset of the other kind gives an empty result and no Failure, even though it has a categories
// list, so a caller can tell it from a broken file.
TEST(ExportPresetFiles, AnImportPresetIsNoExportPreset) {
    EXPECT_FALSE(readExportPreset(u"{\"categories\":[],\"classes\":[]}"_s));
}

// Reading a preset is all or nothing: one bad category or print throws, where the stored lists
// would skip it and go on.
TEST(ExportPresetFiles, ABrokenPresetFailsNamingTheProblem) {
    struct Case {
        QString text;
        QString problem;
    };
    Json badPrint = storedPrint(u"P"_s, {});
    badPrint["format"]["channel"] = "quad";
    const Json good = category(u"Drums"_s, {}, false);
    // Positions in the messages count from 1: the number 3 follows one good category at array
    // index 1, so the message says category 2.
    for (const Case &c : {
             Case{u"not json"_s, u"it is not JSON"_s},
             Case{u"[1,2]"_s, u"it is no preset object"_s},
             Case{u"{\"version\":\"export\",\"categories\":\"x\"}"_s, u"categories"_s},
             Case{QString::fromStdString(Json{{"categories", Json::array({good, 3})}, {"version", "export"}}.dump()),
                  u"category 2 can't be read"_s},
             Case{QString::fromStdString(
                      Json{{"categories", Json::array({good})}, {"version", "export"}, {"favoritePrints", Json::array({badPrint})}}.dump()),
                  u"favourite print 1 can't be read"_s},
             Case{u"{\"version\":\"export\",\"favoritePrints\":{}}"_s, u"favoritePrints"_s},
         }) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            readExportPreset(c.text);
            // Reached only when the read did not throw, which is itself the failure.
            ADD_FAILURE() << "read";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(c.problem)) << failure.message().toStdString();
        }
    }
}

} // namespace
} // namespace kavrin
