/*
 * Checks the data behind queued batch work: the tracks an import carries, their JSON form, and the
 * entries made for imports and exports. The JSON tests write a small session, read it back and
 * compare the two. The entry tests make an entry, edit the live data afterwards and look for the
 * old values in the entry. Tracks and models are held by pointer, so equal values alone don't
 * prove a copy, and several checks compare pointers or keys as well.
 */
#include "models/batch/multi_track_import_data.h"
#include "models/batch/zelta_session.h"

#include "../model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Each call creates new Instrument objects, so two sessions made here share no tracks. A track's
// texts derive from its name: Kick gets the file /audio/Kick.wav, the old name Kick.wav, the type
// kick and the route Bus Kick. The three flags are on because a missing flag reads as false, so
// one lost on the way through JSON would show.
MultiTrackImportData sessionWithTwoTracks() {
    MultiTrackImportData data;
    data.path = u"/Sessions/Song.ptx"_s;
    data.fileName = u"Song"_s;
    data.name = u"Song"_s;
    data.stripSilence = true;
    data.routing = true;
    data.moveTracks = true;
    for (const QString &name : {u"Kick"_s, u"Bass"_s}) {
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

    // An empty track list is enough to read a session; the other keys may be missing and then give
    // empty strings and false flags.
    const MultiTrackImportData empty = MultiTrackImportData::fromJson(test::parse(R"({"tracks": []})"));
    EXPECT_EQ(empty.path, QString());
    EXPECT_EQ(empty.fileName, QString());
    EXPECT_EQ(empty.name, QString());
    EXPECT_TRUE(empty.tracks.empty());
    EXPECT_FALSE(empty.stripSilence || empty.routing || empty.moveTracks);

    // In each row, key names the entry that is missing or wrong in map. A value of the wrong type
    // is refused, not converted. The last row has its bad value one level down, inside a track.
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
    EXPECT_EQ(copy.toJson(), source.toJson());
    ASSERT_EQ(copy.tracks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy.tracks[i], source.tracks[i]);
        // The keys differ although both sides write equal JSON, so the key is no part of that JSON
        // and a track read back gets its own.
        EXPECT_NE(copy.tracks[i]->key, source.tracks[i]->key);
        EXPECT_EQ(copy.tracks[i]->name, source.tracks[i]->name);
        EXPECT_EQ(copy.tracks[i]->type, source.tracks[i]->type);
        EXPECT_EQ(copy.tracks[i]->color, source.tracks[i]->color);
        EXPECT_EQ(copy.tracks[i]->outputRoute->name, source.tracks[i]->outputRoute->name);
    }
    // The copy is const, but its tracks are pointers, so the track behind one can still be edited.
    // A shared track would rename the source's Kick as well.
    copy.tracks[0]->name = u"Changed"_s;
    EXPECT_EQ(source.tracks[0]->name, u"Kick"_s);
}

TEST(ZeltaSession, QueuedEntriesStartWithTheirOwnEmptyRouteLists) {
    const auto open = ExportDataModel::create({.baseFileName = u"Song"_s});
    ZeltaSessionExport exported({.daw = Daw::logicpro,
                                 .data = ExportDataModel::fromJson(open->toJson()),
                                 .sessionName = u"Song"_s,
                                 .sessionPath = u"/Sessions/Song.logicx"_s});
    ZeltaSessionExport other({.daw = Daw::protools, .data = open, .sessionName = u"B"_s, .sessionPath = u"/b"_s});
    EXPECT_TRUE(exported.routeOutputs.empty());
    // Only this entry gets a route. If the entries shared one list, the other would no longer be
    // empty.
    exported.routeOutputs.push_back({u"Out 1"_s, u"out"_s});
    EXPECT_TRUE(other.routeOutputs.empty());
    EXPECT_EQ(enumText(exported.daw), u"Daw.logicpro"_s);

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

// The records copy what they are given, so a caller that hands in the open session's own tracks
// or model queues a snapshot.
TEST(ZeltaSession, EntriesCopyTheirDataWhenMade) {
    MultiTrackImportData live = sessionWithTwoTracks();
    // Samples and info are set before the entry is made, so they belong to the snapshot. The edits
    // after it must not reach the queued tracks.
    live.tracks[0]->samples = {0.25, 0.5};
    live.tracks[0]->info = Json{{"is_silence", "False"}};
    ZeltaSessionImport imported({.daw = Daw::protools, .data = live, .sessionName = u"Song"_s,
                                 .sessionPath = u"/Sessions/Song.ptx"_s});
    live.tracks[0]->name = u"Renamed"_s;
    live.tracks[0]->outputRoute = RouteOutput{u"Out 3"_s, u"out"_s};
    // The state behind isSelected() and the selected field are set separately, so both are turned
    // on here and both are checked on the queued track.
    live.tracks[0]->setIsSelected(true);
    live.tracks[0]->selected = true;
    live.tracks[1]->type = u"vocals"_s;
    const Instrument &queued = *imported.data.tracks[0];
    EXPECT_NE(queued.key, live.tracks[0]->key);
    EXPECT_EQ(queued.name, u"Kick"_s);
    EXPECT_EQ(queued.outputRoute->name, u"Bus Kick"_s);
    EXPECT_FALSE(queued.isSelected());
    EXPECT_FALSE(queued.selected);
    EXPECT_EQ(imported.data.tracks[1]->type, u"bass"_s);
    EXPECT_EQ(queued.samples, (WavePeaks{0.25, 0.5}));
    EXPECT_EQ(queued.info, live.tracks[0]->info);
    EXPECT_EQ(fileDisplayPath(queued.file), fileDisplayPath(live.tracks[0]->file));

    const auto open = ExportDataModel::create({.baseFileName = u"Song"_s});
    open->timelineRecall = false;
    ZeltaSessionExport exported({.daw = Daw::protools, .data = open, .sessionName = u"Song"_s,
                                 .sessionPath = u"/Sessions/Song.ptx"_s});
    open->baseFileName = u"Edited"_s;
    ASSERT_NE(exported.data, nullptr);
    EXPECT_NE(exported.data, open);
    EXPECT_EQ(exported.data->baseFileName, u"Song"_s);
    // The JSON form leaves the timeline recall out; the entry keeps what it was handed.
    EXPECT_FALSE(exported.data->timelineRecall);
    // Making the copy has to cope with a null model, which stays null.
    EXPECT_EQ(ZeltaSessionExport({.data = nullptr}).data, nullptr);
}

// A queued import is the same work when its tracks' silence reads the same to the import drivers,
// however a saved queue wrote the flag.
TEST(MultiTrackImportData, SilenceCountsAsTheDriversReadIt) {
    // Path and track name are the same in each result, so info is what can make two of them
    // different work, even though each call creates a new track.
    const auto withInfo = [](Json info) {
        MultiTrackImportData data;
        data.path = u"/S/Song.ptx"_s;
        data.tracks.push_back(Instrument::create({.info = std::move(info), .name = u"Kick"_s}));
        return data;
    };
    // Of the values tried, only the text "True" counts as silence. The JSON boolean true reads
    // like "False" and like a missing flag, so those three are the same work.
    const MultiTrackImportData plain = withInfo(Json::object());
    EXPECT_TRUE(plain.isSameWork(withInfo(Json{{"is_silence", "False"}})));
    EXPECT_TRUE(plain.isSameWork(withInfo(Json{{"is_silence", true}})));
    EXPECT_FALSE(plain.isSameWork(withInfo(Json{{"is_silence", "True"}})));
}

} // namespace
} // namespace kavrin
