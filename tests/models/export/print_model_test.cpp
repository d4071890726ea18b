/*
 * Checks how a print is written to JSON, read back, copied and asked about its selected tracks.
 * The helper fullPrint supplies a print with most fields set, and the tests compare what comes out
 * of toJson, fromJson and copyWith with that source. The three routes keep different things: JSON
 * writes the paths but reading drops them, while copyWith keeps the paths but drops the timeline.
 * Failure cases feed small JSON texts to the reader and name the key concerned.
 */
#include "models/export/print_model.h"

#include "log_capture.h"
#include "../model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The id doubles as the name, and the two flags are the ones that decide whether a print counts as
// exportable.
TrackModel printTrack(const QString &id, bool selected, bool exportable) {
    return TrackModel({.id = id, .name = id, .selected = selected, .isExportable = exportable});
}

// Uses the opposite of the default where that matters: isSetSoloExport is false and fromShortcut
// is true, so a reset in a copy or after a read can be seen.
std::shared_ptr<PrintModel> fullPrint() {
    auto category = ExportCategory::create({.categoryName = u"Drums"_s, .id = u"c1"_s});
    auto print = PrintModel::create({
        .format = {Channel::mono, true},
        .index = 3,
        .name = u"Stems"_s,
        .selected = true,
        .tracks = {printTrack(u"a"_s, true, true), printTrack(u"b"_s, false, false)},
        .categories = std::make_shared<ExportCategoryList>(ExportCategoryList{category}),
        .favorite = false,
        .fromShortcut = true,
        .isSetSoloExport = false,
        .routeOutput = RouteOutput{u"Bus 1"_s, u"bus"_s},
        .selectionTimeline = Json{{"in", 10}, {"out", 20.0}},
    });
    // The parent is not part of a track's JSON, and it is set here so that the tests can show it
    // being lost.
    print->tracks[0].parent = u"Folder"_s;
    print->startTime = u"00:00:01"_s;
    print->stopTime = u"00:01:00"_s;
    print->paths = {u"/tmp/a.wav"_s};
    print->audioInfo = {Json{{"peak", 0.5}}};
    return print;
}

TEST(PrintModel, WritesKeysInOrder) {
    const Json j = fullPrint()->toJson();
    EXPECT_EQ(test::keysOf(j),
              (std::vector<std::string>{"index", "name", "categories", "format", "tracks", "selected", "paths",
                                        "favorite", "fromShortcut", "audioInfo", "routeOutput", "isNOTExportable",
                                        "startTime", "stopTime", "selectionTimeline", "isSetSoloExport"}));
    EXPECT_EQ(j["paths"], Json::array({"/tmp/a.wav"}));
    // The timeline is passed through as it came: 10 stays an integer and 20.0 keeps its fraction,
    // which a conversion to one number type would change.
    EXPECT_EQ(j["selectionTimeline"].dump(), R"({"in":10,"out":20.0})");
    EXPECT_EQ(j["routeOutput"]["name"], "Bus 1");

    const auto bare = PrintModel::create({.format = {}, .index = 0, .name = u"P"_s, .selected = false, .tracks = {}});
    const Json b = bare->toJson();
    EXPECT_TRUE(b["routeOutput"].is_null());
    EXPECT_TRUE(b["selectionTimeline"].is_null());
    // Without categories the key holds an empty array, whereas an unset route or timeline is
    // written as null.
    EXPECT_EQ(b["categories"], Json::array());
    EXPECT_FALSE(bare->favorite);
    EXPECT_FALSE(bare->fromShortcut);
    EXPECT_TRUE(bare->isSetSoloExport);
}

TEST(PrintModel, ReadsDefaultsOfAnAlmostEmptyMap) {
    // The channel is the one value a print cannot do without; the other keys may be missing.
    const auto print = PrintModel::fromJson(test::parse(R"({"format": {"channel": "stereo"}})"));
    EXPECT_EQ(print->index, 0);
    EXPECT_EQ(print->name, QString());
    EXPECT_EQ(print->format.channel, Channel::stereo);
    EXPECT_FALSE(print->format.individualTracks);
    EXPECT_TRUE(print->tracks.empty());
    EXPECT_TRUE(print->categories->empty());
    // This default depends on the way in: create() starts with false, the reader with true.
    // Replacing one by the other would change which prints are treated as favourites.
    EXPECT_TRUE(print->favorite) << "a print read back is a favourite unless it says otherwise";
    EXPECT_FALSE(print->selected);
    EXPECT_TRUE(print->isSetSoloExport);
    EXPECT_FALSE(print->fromShortcut);
    EXPECT_EQ(print->routeOutput, std::nullopt);
    // A missing timeline becomes an empty object instead of staying unset, so a print that was
    // read can be told from one made by create(). The assertion guards the dereference that
    // follows.
    ASSERT_TRUE(print->selectionTimeline.has_value());
    EXPECT_EQ(*print->selectionTimeline, Json::object());
    EXPECT_TRUE(print->paths.empty());
    EXPECT_EQ(print->startTime, QString());
}

TEST(PrintModel, RoundTripKeepsWrittenFieldsButNotPaths) {
    const auto source = fullPrint();
    const auto back = PrintModel::fromJson(source->toJson());
    Json expected = source->toJson();
    // Paths and audio info are written but ignored when reading, so the expected value has both
    // emptied while the other keys must match.
    expected["paths"] = Json::array();
    expected["audioInfo"] = Json::array();
    EXPECT_EQ(back->toJson(), expected);
    EXPECT_TRUE(back->paths.empty());
    EXPECT_EQ(back->tracks[0].parent, QString());
    // The category list and the categories in it are both held by pointer, and both must be new
    // objects after a read.
    EXPECT_NE(back->categories, source->categories);
    EXPECT_NE(back->categories->front(), source->categories->front());
}

TEST(PrintModel, ReadFailures) {
    const struct {
        const char *map;
        std::string key;
    } cases[] = {
        {R"({})", "channel"},
        {R"({"format": "stereo"})", "format"},
        {R"({"format": {"channel": "stereo"}, "index": "1"})", "index"},
        {R"({"format": {"channel": "stereo"}, "index": 1.5})", "index"},
        {R"({"format": {"channel": "stereo"}, "tracks": {}})", "tracks"},
        {R"({"format": {"channel": "stereo"}, "tracks": [{"id": 1}]})", "id"},
        {R"({"format": {"channel": "stereo"}, "favorite": "no"})", "favorite"},
        {R"({"format": {"channel": "stereo"}, "selectionTimeline": []})", "selectionTimeline"},
        {R"({"format": {"channel": "stereo"}, "routeOutput": "Bus"})", "routeOutput"},
        {R"({"format": {"channel": "stereo"}, "categories": [{"color": "red"}]})", "color"},
        {R"({"format": {"channel": "stereo"}, "stopTime": 3})", "stopTime"},
    };
    for (const auto &c : cases) {
        test::expectReadFails([&] { PrintModel::fromJson(test::parse(c.map)); }, c.key, c.map);
    }
}

TEST(PrintModel, LogsTheSoloModeItReads) {
    // The capture has to exist before the reads, or their lines would be missed.
    test::LogCapture log;
    PrintModel::fromJson(test::parse(R"({"format": {"channel": "mono"}, "isSetSoloExport": false})"));
    PrintModel::fromJson(test::parse(R"({"format": {"channel": "mono"}})"));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"Creating PrintModel from JSON: false"_s)) << lines[0].toStdString();
    // The log shows the value as found in the JSON, so a missing flag appears as null although the
    // field itself becomes true.
    EXPECT_TRUE(lines[1].endsWith(u"Creating PrintModel from JSON: null"_s)) << lines[1].toStdString();
}

// The copy is not complete: fromShortcut goes back to false, the timeline becomes unset and the
// tracks lose their parent. The solo flag is carried over, as its false differs from the default.
TEST(PrintModel, CopyWithSharesOnlyTheCategoryList) {
    const auto source = fullPrint();
    const auto copy = source->copyWith();
    EXPECT_EQ(copy->index, 3);
    EXPECT_EQ(copy->name, u"Stems"_s);
    EXPECT_TRUE(copy->selected);
    EXPECT_FALSE(copy->favorite);
    EXPECT_FALSE(copy->isSetSoloExport);
    EXPECT_FALSE(copy->fromShortcut);
    EXPECT_EQ(copy->selectionTimeline, std::nullopt);
    EXPECT_EQ(copy->paths, source->paths);
    EXPECT_EQ(copy->audioInfo, source->audioInfo);
    EXPECT_EQ(copy->startTime, source->startTime);
    EXPECT_EQ(copy->stopTime, source->stopTime);
    EXPECT_EQ(copy->format.channel, Channel::mono);
    EXPECT_EQ(copy->tracks[0].parent, QString());
    EXPECT_EQ(copy->routeOutput->name, u"Bus 1"_s);

    // The category list is one object behind two pointers, so adding to the copy makes the source
    // count 1 + 1 = 2. Paths and tracks below are held by value and stay separate.
    copy->categories->push_back(ExportCategory::create({.categoryName = u"Bass"_s, .id = u"c2"_s}));
    EXPECT_EQ(source->categories->size(), 2u);

    copy->paths.push_back(u"/tmp/b.wav"_s);
    copy->tracks[1].name = u"changed"_s;
    EXPECT_EQ(source->paths.size(), 1u);
    EXPECT_EQ(source->tracks[1].name, u"b"_s);
}

TEST(PrintModel, SelectedTracksExportabilityAndPaths) {
    const auto print = PrintModel::create({.format = {},
                                           .index = 0,
                                           .name = u"P"_s,
                                           .selected = false,
                                           .tracks = {printTrack(u"a"_s, true, true), printTrack(u"b"_s, false, false),
                                                      printTrack(u"c"_s, true, true)}});
    const auto chosen = print->getSelectedTracks();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].id, u"a"_s);
    EXPECT_EQ(chosen[1].id, u"c"_s);
    EXPECT_FALSE(print->isNotExportable()) << "the only non-exportable track is not selected";
    // Exportability is worked out from the current selection on each call, so selecting the
    // blocked track is enough to turn the answer, and the written JSON follows.
    print->tracks[1].selected = true;
    EXPECT_TRUE(print->isNotExportable());
    EXPECT_TRUE(print->toJson()["isNOTExportable"].get<bool>());

    int notified = 0;
    print->addListener([&] { ++notified; });
    print->addPaths({u"/x/1.wav"_s, u"/x/2.wav"_s});
    EXPECT_EQ(print->paths, (std::vector<QString>{u"/x/1.wav"_s, u"/x/2.wav"_s}));
    // Two paths arrive in one call and cause one notification.
    EXPECT_EQ(notified, 1);
}

} // namespace
} // namespace kavrin
