#include "local_server_fixture.h"
#include "ptsl_sim.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;
using nlohmann::ordered_json;
using test::jsonOf;

// A loaded machine may take a while to answer; a wait that is meant to run out is kept short.
constexpr auto answerLimit = std::chrono::seconds(5);
constexpr auto hangLimit = std::chrono::milliseconds(400);

// The real local server talking to ptsl-sim (or to `address` when given).
struct ServerOverPtsl {
    explicit ServerOverPtsl(const ordered_json &document, const QString &address = {},
                            std::chrono::milliseconds ptslTimeout = answerLimit)
        : sim(document),
          server({u"--ptsl"_s, address.isEmpty() ? sim.address() : address, u"--ptsl-timeout-ms"_s,
                  QString::number(ptslTimeout.count())}) {}

    json get(const char *path) const {
        auto client = server.client();
        client.set_read_timeout(std::chrono::seconds(10));
        const auto result = client.Get(path);
        status = result ? result->status : -1;
        return jsonOf(result);
    }

    test::PtslSim sim;
    test::LocalServerProcess server;
    mutable int status = 0;
};

const ordered_json openSession = {
    {"session",
     {{"name", "Night Drive"}, {"path", "/Users/ana/Night Drive/Night Drive.ptx"}, {"sample_rate", "SR_44100"},
      {"bit_depth", "Bit32Float"}}}};

TEST(ProToolsSession, AnOpenSessionIsNamedWithItsPathAndNumbers) {
    ServerOverPtsl p(openSession);
    const json answer = p.get("/session_name");
    EXPECT_EQ(p.status, 200);
    EXPECT_EQ(answer.dump(), json::parse(R"({"message": "Night Drive",
        "session_path": "/Users/ana/Night Drive/Night Drive.ptx", "sample_rate": 44100, "bit_depth": 32})")
                                 .dump());
}

TEST(ProToolsSession, WithNoSessionOpenTheMessageIsNullAndNothingIsSelected) {
    ServerOverPtsl p(ordered_json{{"session", nullptr}, {"tracks", {test::simTrack("Kick", "TT_Audio", true)}}});
    const json session = p.get("/session_name");
    EXPECT_EQ(p.status, 200);
    EXPECT_EQ(session.dump(),
              json::parse(R"({"message": null, "session_path": null, "sample_rate": null, "bit_depth": null})").dump());
    const json tracks = p.get("/get_selected_tracks");
    EXPECT_EQ(p.status, 200);
    EXPECT_EQ(tracks.dump(), R"({"tracks":[]})");
}

TEST(ProToolsSession, SelectedTracksComeInTheirOrderWithTheAppsTypeCodes) {
    ordered_json hidden = test::simTrack("Hidden Pad", "TT_Audio", true);
    hidden["track_attributes"]["is_hidden"] = "Hidden";
    ordered_json document = openSession;
    document["tracks"] = {test::simTrack("Drums", "TT_RoutingFolder", true), test::simTrack("Kick", "TT_Audio", true),
                          test::simTrack("Gtr", "TT_Audio", false), hidden, test::simTrack("Verb", "TT_Aux", true)};
    ServerOverPtsl p(document);
    const json answer = p.get("/get_selected_tracks");
    EXPECT_EQ(p.status, 200);
    EXPECT_EQ(answer.dump(), json::parse(R"({"tracks": [
        {"color": "#ff8000", "type": 15, "id": "id-Drums", "name": "Drums"},
        {"color": "#ff8000", "type": 2, "id": "id-Kick", "name": "Kick"},
        {"color": "#ff8000", "type": 3, "id": "id-Verb", "name": "Verb"}]})")
                                 .dump());
}

// Whatever goes wrong on the Pro Tools side, the answer comes within the bound and says what.
TEST(ProToolsSession, AProToolsThatFailsGetsAClearBoundedError) {
    const ordered_json refused = {{"errors",
                                   {{{"command_error_type", "PT_UnknownError"},
                                     {"command_error_message", "busy"},
                                     {"is_warning", false}}}}};
    const struct {
        const char *name;
        ordered_json script; // rules added to the open session
        bool nothingListening;
        const char *path;
        int status;
        const char *errorStart;
    } cases[] = {
        {"nothing listens", ordered_json::array(), true, "/session_name", 503, "Pro Tools is not answering (PTSL at "},
        {"nothing listens, tracks", ordered_json::array(), true, "/get_selected_tracks", 503,
         "Pro Tools is not answering (PTSL at "},
        {"registration hangs", {{{"command", "RegisterConnection"}, {"never_answer", true}}}, false, "/session_name",
         503, "Pro Tools did not answer within 400 ms (PTSL at "},
        {"a getter hangs", {{{"command", "GetSessionBitDepth"}, {"never_answer", true}}}, false, "/session_name", 503,
         "Pro Tools did not answer within 400 ms (PTSL at "},
        {"the track list hangs", {{{"command", "GetTrackList"}, {"never_answer", true}}}, false,
         "/get_selected_tracks", 503, "Pro Tools did not answer within 400 ms (PTSL at "},
        {"a getter is refused", {{{"command", "GetSessionPath"}, {"error_json", refused}}}, false, "/session_name", 502,
         "{\"errors\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ordered_json document = openSession;
        document["script"] = c.script;
        const bool hangs = c.script.dump().find("never_answer") != std::string::npos;
        ServerOverPtsl p(document, c.nothingListening ? test::unusedLoopbackAddress() : QString(),
                         hangs ? hangLimit : std::chrono::milliseconds(answerLimit));
        // The text shows which bound ended the wait; how long that took is not this test's to time.
        const json answer = p.get(c.path);
        EXPECT_EQ(p.status, c.status);
        EXPECT_TRUE(answer.value("error", "").starts_with(c.errorStart)) << answer.dump();
        if (std::string(c.path) == "/session_name") {
            EXPECT_TRUE(answer.contains("message") && answer["message"].is_null()) << answer.dump();
        }
    }
}

// An error answer nested millions deep, naming the no-session error on the way, is no session
// answer and costs the server nothing that lasts: the session is still read as it is.
TEST(ProToolsSession, ADeeplyNestedErrorAnswerIsReadWithinItsBounds) {
    const std::size_t depth = 1'900'000; // 3.8 MB, under gRPC's 4 MiB
    const std::string deep = R"({"errors":[{"command_error_type":"PT_NoOpenedSession"},)" + std::string(depth, '[') +
                             std::string(depth, ']') + "]}";
    ordered_json document = openSession;
    document["script"] = {{{"command", "GetSessionName"}, {"error_json", deep}}};
    // Moving megabytes takes a loaded machine a while; the bound on the read is not what is tested.
    ServerOverPtsl p(document, {}, std::chrono::seconds(9));
    const json answer = p.get("/session_name");
    EXPECT_EQ(p.status, 200);
    EXPECT_EQ(answer.value("message", ""), "Night Drive") << answer.dump().substr(0, 200);
}

// An answer too large is named as such, never taken for a Pro Tools that did not answer, and an
// error text of megabytes is not passed on whole.
TEST(ProToolsSession, AnAnswerTooLargeIsNamedAsSuch) {
    const auto refusal = [](std::size_t messageBytes) {
        return ordered_json{{"errors",
                             {{{"command_error_type", "PT_UnknownError"},
                               {"command_error_message", std::string(messageBytes, 'x')},
                               {"is_warning", false}}}}};
    };
    const struct {
        const char *name;
        std::size_t messageBytes;
        std::string errorStart;
    } cases[] = {
        {"an error of 3.9 MB", 3'900'000,
         "Pro Tools refused the command with an error answer of 3900099 bytes, too large to pass on whole; it "
         "begins: {\"errors\":[{\"command_error_type\":\"PT_UnknownError\",\"command_error_message\":\"xxx"},
        {"an answer past the channel's limit", 4'300'000,
         "Pro Tools answered with more than the 4194304 bytes an answer may hold (PTSL at "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ordered_json document = openSession;
        document["script"] = {{{"command", "GetSessionName"}, {"error_json", refusal(c.messageBytes)}}};
        // Moving megabytes takes a loaded machine a while; the bound on the read is not what is tested.
        ServerOverPtsl p(document, {}, std::chrono::seconds(9));
        const json answer = p.get("/session_name");
        EXPECT_EQ(p.status, 502);
        EXPECT_TRUE(answer.value("error", "").starts_with(c.errorStart)) << answer.dump().substr(0, 300);
        EXPECT_LT(answer.dump().size(), 2048u);
    }
}

} // namespace
} // namespace kavrin
