/*
 * Checks that import data and the queued batch entries survive the trip through JSON and stay
 * independent of their source. The reader's defaults and refusals are covered first, then copies,
 * then the entries built from such copies. Tracks are held by pointer, so a plain copy would share
 * them; writing to JSON and reading back is what makes new ones.
 */
#include "core/models/batch/multi_track_import_data.h"
#include "core/models/batch/zelta_session.h"

#include "../model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

MultiTrackImportData sessionWithTwoTracks() {
    MultiTrackImportData data;
    data.path = u"/Sessions/Song.ptx"_s;
    data.fileName = u"Song"_s;
    data.name = u"Song"_s;
    // The three flags are true, the opposite of the reader's defaults, so one that the reader
    // drops shows up when a copy is compared.
    data.stripSilence = true;
    data.routing = true;
    data.moveTracks = true;
    for (const QString &name : {u"Kick"_s, u"Bass"_s}) {
        // For "Kick" this gives the file /audio/Kick.wav, the old name Kick.wav, the type kick and
        // the output "Bus Kick".
        auto track = Instrument::create({.color = 0xFF0000FF,
                                         .file = FileEntry{u"/audio/"_s + name + u".wav"_s},
                                         .name = name,
                                         .oldName = name + u".wav"_s,
                                         .type = name.toLower()});
        track->outputRoute = RouteOutput{u"Bus "_s + name, u"bus"_s};
        data.tracks.push_back(track);
    }
    return data;
}

TEST(MultiTrackImportData, WritesKeysInOrderAndRequiresTracks) {
    const Json j = sessionWithTwoTracks().toJson();
    EXPECT_EQ(test::keysOf(j), (std::vector<std::string>{"path", "file_name", "name", "tracks", "strip_silence",
                                                         "routing", "move_tracks"}));

    // Only the track list is required, and it may be empty; the other keys fall back to empty text
    // or false.
    const MultiTrackImportData empty = MultiTrackImportData::fromJson(test::parse(R"({"tracks": []})"));
    EXPECT_EQ(empty.path, QString());
    EXPECT_EQ(empty.fileName, QString());
    EXPECT_EQ(empty.name, QString());
    EXPECT_TRUE(empty.tracks.empty());
    EXPECT_FALSE(empty.stripSilence || empty.routing || empty.moveTracks);

    // Each map is paired with the key the error must name. A null list counts as no list, an
    // optional key of the wrong type is still refused, and a fault inside a track names the inner
    // key.
    const struct {
        const char *map;
        std::string key;
    } cases[] = {
        {R"({})", "tracks"},
        {R"({"tracks": null})", "tracks"},
        {R"({"tracks": {}})", "tracks"},
        {R"({"tracks": [], "path": 1})", "path"},
        {R"({"tracks": [], "routing": "on"})", "routing"},
        {R"({"tracks": [{"name": 5}]})", "name"},
    };
    for (const auto &c : cases) {
        test::expectReadFails([&] { MultiTrackImportData::fromJson(test::parse(c.map)); }, c.key, c.map);
    }
}

TEST(MultiTrackImportData, CopyThroughJsonGivesNewTracksWithTheSameValues) {
    const MultiTrackImportData source = sessionWithTwoTracks();
    const MultiTrackImportData copy = MultiTrackImportData::fromJson(source.toJson());
    // These match although the track keys differ below, so a track's key is not part of its JSON.
    EXPECT_EQ(copy.toJson(), source.toJson());
    ASSERT_EQ(copy.tracks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Compares pointers: the copy must hold other objects, not the same ones again.
        EXPECT_NE(copy.tracks[i], source.tracks[i]);
        EXPECT_NE(copy.tracks[i]->key, source.tracks[i]->key);
        EXPECT_EQ(copy.tracks[i]->name, source.tracks[i]->name);
        EXPECT_EQ(copy.tracks[i]->type, source.tracks[i]->type);
        EXPECT_EQ(copy.tracks[i]->color, source.tracks[i]->color);
        EXPECT_EQ(copy.tracks[i]->outputRoute->name, source.tracks[i]->outputRoute->name);
    }
    // The copy is const, but that covers the list and not the tracks it points to.
    copy.tracks[0]->name = u"Changed"_s;
    EXPECT_EQ(source.tracks[0]->name, u"Kick"_s);
}

TEST(ZeltaSession, QueuedEntriesStartWithTheirOwnEmptyRouteLists) {
    const auto open = ExportDataModel::create({.baseFileName = u"Song"_s});
    // This entry gets a copy made through JSON, while the next one is given the open session
    // itself.
    ZeltaSessionExport exported({.daw = Daw::logicpro,
                                 .data = ExportDataModel::fromJson(open->toJson()),
                                 .sessionName = u"Song"_s,
                                 .sessionPath = u"/Sessions/Song.logicx"_s});
    ZeltaSessionExport other({.daw = Daw::protools, .data = open, .sessionName = u"B"_s, .sessionPath = u"/b"_s});
    EXPECT_TRUE(exported.routeOutputs.empty());
    // Filling one entry's list and then looking at the other's would reveal a list shared between
    // them.
    exported.routeOutputs.push_back({u"Out 1"_s, u"out"_s});
    EXPECT_TRUE(other.routeOutputs.empty());
    EXPECT_EQ(enumText(exported.daw), u"Daw.logicpro"_s);

    // Edited after queueing, so a copy that still pointed at the open session would now read
    // "Edited".
    open->baseFileName = u"Edited"_s;
    EXPECT_EQ(exported.data->baseFileName, u"Song"_s) << "the queued copy doesn't follow the open session";

    ZeltaSessionImport imported({.daw = Daw::protools,
                                 .data = MultiTrackImportData::fromJson(sessionWithTwoTracks().toJson()),
                                 .sessionName = u"Song"_s,
                                 .sessionPath = u"/Sessions/Song.ptx"_s});
    EXPECT_TRUE(imported.routeOutputs.empty());
    EXPECT_EQ(imported.data.tracks.size(), 2u);
    EXPECT_EQ(enumText(imported.daw), u"Daw.protools"_s);
}

} // namespace
} // namespace kavrin
