/*
 * Checks how the simulated Pro Tools carries out an audio import: which constants it takes, what
 * it names the new track and clip, and where it puts the track. The tests make empty files in a
 * temporary folder, seed a sim with tracks, connect a client and then compare sim.state() with
 * what is expected. The first test writes its Import bodies by hand, to be able to send wrong
 * values; the others go through importAudioAsTrack.
 */
#include "fake_clock.h"
#include "ptsl/ptsl.pb.h"
#include "ptsl/ptsl_client.h"
#include "ptsl_sim.h"
#include "run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// One open session with one track, whose clip is named differently, so a new "Kick" clashes with
// the track's name and not with the clip's.
Json sessionWithKick() {
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}};
    Json kick = test::simTrack("Kick");
    kick["clips"] = Json::array({"Kick-01"});
    document["tracks"] = Json::array({kick});
    return document;
}

// The sim takes only the import texts the app's constants table holds, so a misspelt one fails
// in tests as it would in Pro Tools.
TEST(PtslSimImport, RefusesTextsOutsideTheConstantsTable) {
    QTemporaryDir dir;
    const std::string file = dir.filePath(u"Kick.wav"_s).toStdString();
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. With
    // the file there, a refusal cannot be down to its path.
    QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
    const Json good = {{"import_type", "Audio"},
                       {"audio_data",
                        {{"file_list", {file}},
                         {"audio_operations", "CopyAudio"},
                         {"destination", "MD_NewTrack"},
                         {"location", "ML_SessionStart"},
                         {"location_data",
                          {{"location_type", "Start"}, {"location_value", "00:00:00.000"}, {"location_options", "MinSecs"}}}}}};
    // Each change breaks one field in a copy of good, so the refusal belongs to that field.
    // "addAudio" shows that case matters, and the erased key that the operation has no default.
    const struct {
        const char *name;
        std::function<void(Json &)> change;
    } cases[] = {
        {"import type", [](Json &b) { b["import_type"] = "Video"; }},
        {"operation", [](Json &b) { b["audio_data"]["audio_operations"] = "MoveAudio"; }},
        {"operation in the wrong case", [](Json &b) { b["audio_data"]["audio_operations"] = "addAudio"; }},
        {"operation missing", [](Json &b) { b["audio_data"].erase("audio_operations"); }},
        {"destination", [](Json &b) { b["audio_data"]["destination"] = "MD_ClipList"; }},
        {"location", [](Json &b) { b["audio_data"]["location"] = "ML_Spot"; }},
        {"location type", [](Json &b) { b["audio_data"]["location_data"]["location_type"] = "End"; }},
        {"location options", [](Json &b) { b["audio_data"]["location_data"]["location_options"] = "Samples"; }},
    };
    test::PtslSim sim(sessionWithKick());
    test::FakeClock clock(test::FakeClock::Mode::manual);
    PtslClient client(sim.address(), clock);
    test::runTask(client.connect());
    const auto send = [&](const Json &body) {
        return test::runTask(client.send(client.makeRequest(ptsl::CommandId::Import, body.dump())));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json body = good;
        c.change(body);
        const ptsl::Response response = send(body);
        // Looks for the error's name only, so the rest of the error JSON is free to change.
        EXPECT_NE(response.response_error_json().find("PT_InvalidParameter"), std::string::npos)
            << response.response_error_json();
    }
    // Still only Kick: no refused body may have added a track. The same sim then takes good, which
    // proves that the body behind the cases is valid.
    EXPECT_EQ(sim.state()["tracks"].size(), 1u);
    EXPECT_EQ(send(good).response_error_json(), "");
    EXPECT_EQ(sim.state()["tracks"].size(), 2u);
}

// A new track is named after its file's stem, numbered when the name is taken; its clip keeps the
// stem. Under ConvertAudio both are cleaned as Pro Tools cleans them.
TEST(PtslSimImport, NamesTrackAndClipAfterTheFile) {
    // "Kick" is taken by the seeded track, so the new one becomes "Kick.1" while its clip stays
    // "Kick". ConvertAudio turns both the question mark and the quote into "_", giving "a_b_c";
    // CopyAudio leaves them.
    const struct {
        const char *name;
        QString fileName;
        QString operation;
        std::string track;
        std::string clip;
    } cases[] = {
        {"taken name", u"Kick.wav"_s, u"AddAudio"_s, "Kick.1", "Kick"},
        {"converted", u"a?b\"c.wav"_s, u"ConvertAudio"_s, "a_b_c", "a_b_c"},
        {"copied as it is", u"a?b\"c.wav"_s, u"CopyAudio"_s, "a?b\"c", "a?b\"c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(c.fileName);
        QFile(path).open(QIODevice::WriteOnly);
        // A new sim for each case, so the import finds only Kick and its own track lands at index
        // 1.
        test::PtslSim sim(sessionWithKick());
        test::FakeClock clock(test::FakeClock::Mode::manual);
        PtslClient client(sim.address(), clock);
        test::runTask(client.connect());
        test::runTask(client.importAudioAsTrack({path}, c.operation));
        const Json state = sim.state();
        // Has to stop the test on a wrong count, as [1] below could reach past the end of a const
        // array.
        ASSERT_EQ(state["tracks"].size(), 2u);
        EXPECT_EQ(state["tracks"][1]["name"], c.track);
        EXPECT_EQ(state["tracks"][1]["clips"], Json::array({c.clip}));
    }
}

// New tracks land behind the last selected track, in its folder, or inside it when it is a
// routing folder; with nothing selected, at the end and in no folder.
TEST(PtslSimImport, NewTracksJoinTheFolderOfTheTrackTheyFollow) {
    // Drums holds Kick, Bus is an empty folder and Vox is in none. With Drums selected, New goes
    // right behind it and so ahead of Kick; with Drums and Vox selected, Vox comes last, so New
    // follows it and gets no folder.
    const struct {
        const char *name;
        std::vector<std::string> selected;
        std::vector<std::string> order; // "<name>/<parent>" after the import
    } cases[] = {
        {"a routing folder", {"Drums"}, {"Drums/", "New/Drums", "Kick/Drums", "Bus/", "Vox/"}},
        {"a track in a folder", {"Kick"}, {"Drums/", "Kick/Drums", "New/Drums", "Bus/", "Vox/"}},
        {"the last of two", {"Drums", "Vox"}, {"Drums/", "Kick/Drums", "Bus/", "Vox/", "New/"}},
        {"an empty routing folder", {"Bus"}, {"Drums/", "Kick/Drums", "Bus/", "New/Bus", "Vox/"}},
        {"nothing", {}, {"Drums/", "Kick/Drums", "Bus/", "Vox/", "New/"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"New.wav"_s);
        QFile(path).open(QIODevice::WriteOnly);
        Json tracks = Json::array({test::simTrack("Drums", "TT_RoutingFolder"), test::simTrack("Kick", "TT_Audio", false, "Drums"),
                                   test::simTrack("Bus", "TT_RoutingFolder"), test::simTrack("Vox")});
        for (Json &track : tracks) {
            // Written for every track, so the case with nothing selected says false throughout.
            track["selected"] = std::find(c.selected.begin(), c.selected.end(), track["name"].get<std::string>()) != c.selected.end();
        }
        test::PtslSim sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}}, {"tracks", tracks}});
        test::FakeClock clock(test::FakeClock::Mode::manual);
        PtslClient client(sim.address(), clock);
        test::runTask(client.connect());
        test::runTask(client.importAudioAsTrack({path}, u"AddAudio"_s));
        std::vector<std::string> order;
        // Kept in a local, so the loop's references point into a document that outlives them.
        const Json state = sim.state();
        for (const Json &track : state["tracks"]) {
            // A track in no folder has an empty parent name, giving "Vox/".
            order.push_back(track["name"].get<std::string>() + "/" + track["parent_folder_name"].get<std::string>());
        }
        EXPECT_EQ(order, c.order);
    }
}

} // namespace
} // namespace kavrin
