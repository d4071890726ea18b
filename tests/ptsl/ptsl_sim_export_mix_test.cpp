/*
 * Sends ExportMix bodies to the simulated Pro Tools through the app's client and checks which ones
 * it refuses. Each refused case changes one value of a single valid body, so the refusal can be
 * put down to that value. Afterwards the disk shows where the accepted mix was written.
 */
#include "ptsl/ptsl.pb.h"
#include "ptsl/ptsl_client.h"

#include "fake_clock.h"
#include "ptsl_sim.h"
#include "run_task.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// The simulated Pro Tools takes only the names of PTSL's published schema, so a misspelt value
// fails here as it would in Pro Tools.
TEST(PtslSimExportMix, AcceptsOnlyTheSchemasNames) {
    // Holds the session's folder, and with it the bounces; it is removed when the test ends.
    QTemporaryDir temp;
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", (temp.path() + u"/Song.ptx"_s).toStdString()}};
    test::PtslSim sim(document);
    test::FakeClock clock(test::FakeClock::Mode::manual);
    PtslClient client(sim.address(), clock);
    test::runTask(client.connect());

    const Json valid = Json::parse(R"({"file_name":"Mix","file_type":"EM_WAV",
        "location_info":{"file_destination":"EM_FD_SessionFolder","directory":null,"import_after_bounce":"TB_False"},
        "audio_info":{"export_format":"EF_Interleaved","bit_depth":null,"sample_rate":"SR_48000","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},
        "video_info":{"include_video":"TB_False"},"offline_bounce":"TB_True",
        "mix_source_list":[{"source_type":"PhysicalOut","name":"Main"}]})");
    const struct {
        const char *name;
        const char *pointer;
        Json value;
        bool accepted;
    } cases[] = {
        {"valid", "/file_name", "Mix", true},
        {"EM_Interleaved is not a format", "/audio_info/export_format", "EM_Interleaved", false},
        {"PhysicalOutput is not a source type", "/mix_source_list/0/source_type", "PhysicalOutput", false},
        {"unknown rate", "/audio_info/sample_rate", "SR_32000", false},
        {"a file name with a folder", "/file_name", "../Mix", false},
        {"mp3 options with a wrong bit rate", "/audio_encoding_options",
         Json::parse(R"({"encoding_options_mp3":{"bit_rate":"320","quality":"MP3EOQuality_Low"}})"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json body = valid;
        // A JSON pointer into a non-const document adds a missing key, which is how
        // "/audio_encoding_options" gets into a body that lacks it.
        body[Json::json_pointer(c.pointer)] = c.value;
        const ptsl::Response response = test::runTask(
            client.send(client.makeRequest(ptsl::CommandId::ExportMix, ptslBodyText(body))));
        // An empty error text means accepted, so one comparison serves both kinds of case.
        EXPECT_EQ(response.response_error_json().empty(), c.accepted) << response.response_error_json();
    }
    EXPECT_TRUE(QFileInfo::exists(temp.path() + u"/Bounced Files/Mix.wav"_s));
    // Seen from "Bounced Files", the name "../Mix" would lead to a Mix.wav beside Song.ptx; none
    // may be there.
    EXPECT_FALSE(QFileInfo::exists(temp.path() + u"/Mix.wav"_s));
}

} // namespace
} // namespace kavrin
