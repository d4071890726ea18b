/*
 * Runs a PtslClient against a simulated PTSL server and checks what it sends, returns and throws.
 * A test describes a session and scripted answers in a JSON document, starts the sim with it,
 * connects, and runs the client's coroutines to their end with runTask. It then compares the
 * answers or failures, the requests the sim recorded, or the sim's state. connect() must come
 * first, because commands need the session id it brings, and so request 0 is the registration and
 * commands count from 1. Time comes from a manual clock, so limits pass only where a test advances
 * its own.
 */
#include "ptsl/ptsl_client.h"

#include "fake_clock.h"
#include "log_capture.h"
#include "ptsl/ptsl_call.h"
#include "ptsl_sim.h"
#include "run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Builds the document the sim starts from: one open session, the given tracks and the scripted
// rules. A vector turns into a JSON array even when it is empty, so a test without tracks or rules
// hands over [] and not null.
Json sessionDocument(std::vector<Json> tracks = {}, std::vector<Json> script = {}) {
    Json document = Json::object();
    document["session"] = {{"name", "Song"},
                           {"path", "/Sessions/Song/Song.ptx"},
                           {"sample_rate", "SR_48000"},
                           {"bit_depth", "Bit24"}};
    document["tracks"] = tracks;
    document["timeline_selection"] = {{"in_time", "0"}, {"out_time", "480000"},
                                      {"pre_roll_enabled", false}, {"post_roll_enabled", false}};
    document["script"] = script;
    return document;
}

// Completes one script entry by adding the command it applies to. With "times" set to 1 a rule
// serves a single request, so several rules for the same command answer in script order, one each,
// and later requests get the sim's normal behaviour.
Json rule(const std::string &command, Json fields) {
    fields["command"] = command;
    return fields;
}

// Time stands still on this clock, so no limit passes unless a test moves a clock of its own.
test::FakeClock &standingClock() {
    // One instance is shared by the tests that use it and lives until the program ends. Advancing
    // it would carry over into later tests, so a test that moves time must create its own clock.
    static test::FakeClock clock(test::FakeClock::Mode::manual);
    return clock;
}

// Returns a client that has already registered, so the sim's request list holds one entry before
// the test sends anything. The client sits in a unique_ptr so that a test can destroy it at a
// chosen moment, even while a command is waiting.
std::unique_ptr<PtslClient> connectedClient(const test::PtslSim &sim, Clock &clock = standingClock(),
                                            PtslTimeouts timeouts = {}) {
    auto client = std::make_unique<PtslClient>(sim.address(), clock, timeouts);
    test::runTask(client->connect());
    return client;
}

// The failure text of a task that must fail.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    // Any exception type is accepted and turned into its text; tests that care about the type
    // catch it themselves. ADD_FAILURE does not leave the function, so a task that succeeds is
    // reported here and an empty text goes back, which then fails the caller's comparison too.
    try {
        test::runTask(std::move(task));
    } catch (...) {
        return errorText(std::current_exception());
    }
    ADD_FAILURE() << "the task did not fail";
    return {};
}

TEST(PtslClient, TimeoutTextNamesWholeSecondsAndTheCommand) {
    EXPECT_EQ(ptslTimeoutText(30s, ptsl::GetTrackList), u"PTSL timeout after 30s for command GetTrackList"_s);
    EXPECT_EQ(ptslTimeoutText(120s, ptsl::OpenSession), u"PTSL timeout after 120s for command OpenSession"_s);
    EXPECT_EQ(ptslTimeoutText(3600s, ptsl::ExportMix), u"PTSL timeout after 3600s for command ExportMix"_s);
    // Parts of a second are cut off, not rounded: 1999 ms reads as 1s.
    EXPECT_EQ(ptslTimeoutText(1999ms, ptsl::RegisterConnection),
              u"PTSL timeout after 1s for command RegisterConnection"_s);
}

TEST(PtslClient, CommandsBeforeConnectFailAndSendNothing) {
    test::PtslSim sim(sessionDocument({test::simTrack("Kick")}));
    PtslClient client(sim.address(), standingClock());
    // The lambdas are coroutines that reach client through their closure, so the closures must
    // outlive the tasks they start; keeping them in the vector ensures that. Each command starts
    // only when the loop calls it.
    const std::vector<std::function<QCoro::Task<>()>> commands = {
        [&]() -> QCoro::Task<> { co_await client.getAllTracks(); },
        [&]() -> QCoro::Task<> { co_await client.selectTracks({u"Kick"_s}); },
        [&]() -> QCoro::Task<> { co_await client.selectAllClipsOnTrack(u"Kick"_s); },
        [&]() -> QCoro::Task<> { co_await client.generateUniqueTrackName(u"Kick"_s); },
        [&]() -> QCoro::Task<> { co_await client.importAudioAsTrack({}, u"AddAudio"_s); },
        [&]() -> QCoro::Task<> { co_await client.getSessionInfo(); },
        [&]() -> QCoro::Task<> { co_await client.getSelectedTracksExcludingTheOnesInRoutingFolders(); },
        [&]() -> QCoro::Task<> { co_await client.setTimelinetoSelection(Json::object()); },
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // The import is given an empty file list and still has to fail with this text, so the
        // connection check comes before the check of the arguments.
        EXPECT_EQ(failureOf(commands[i]()), u"Not connected. Call connect() first."_s) << "command " << i;
    }
    EXPECT_TRUE(sim.requests().empty());
}

TEST(PtslClient, RegistersWithTheFixedBodyAndSendsTheSessionIdAfterwards) {
    test::PtslSim sim(sessionDocument({test::simTrack("Kick")}));
    PtslClient client(sim.address(), standingClock());
    test::runTask(client.connect());
    EXPECT_EQ(client.sessionId(), u"sim-session-1"_s);
    test::runTask(client.getAllTracks());
    // Connecting a second time on a live client is allowed and registers anew, which makes the
    // expected order: register, list, register, list.
    test::runTask(client.connect());
    test::runTask(client.getAllTracks());

    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0]["command"], "RegisterConnection");
    EXPECT_EQ(requests[0]["command_id"], 70);
    EXPECT_EQ(requests[0]["version"], 5);
    EXPECT_EQ(requests[0]["session_id"], "");
    // Compared as text, spaces included. The bodies of the other commands have no space after
    // colons and commas, so this one can't be replaced by a plain dump() of a JSON object.
    EXPECT_EQ(requests[0]["body"],
              R"({"company_name": "Zelta!", "application_name": "Zelta Core"})");
    EXPECT_EQ(requests[1]["session_id"], "sim-session-1");
    EXPECT_EQ(requests[1]["version"], 5);
    // The second registration goes out with an empty id, although the client had one from the
    // first.
    EXPECT_EQ(requests[2]["session_id"], "");
    // Registering again replaces the id.
    EXPECT_EQ(requests[3]["session_id"], "sim-session-2");
}

// An answer of {} lets connect() succeed but leaves no session id, so the next command still
// counts as not connected and sends nothing. An answer that is a list makes connect() itself fail.
// That leaves two requests, one for each connect().
TEST(PtslClient, RegistrationAnswersWithoutAnIdOrWithoutAnObject) {
    test::PtslSim sim(sessionDocument({}, {
        rule("RegisterConnection", {{"times", 1}, {"response_body", "{}"}}),
        rule("RegisterConnection", {{"times", 1}, {"response_body", "[1]"}}),
    }));
    PtslClient client(sim.address(), standingClock());
    test::runTask(client.connect());
    EXPECT_FALSE(client.sessionId().has_value());
    EXPECT_EQ(failureOf(client.getAllTracks()), u"Not connected. Call connect() first."_s);
    EXPECT_TRUE(failureOf(client.connect()).contains(u"not a JSON object"_s));
    EXPECT_EQ(sim.requests().size(), 2u);
}

TEST(PtslClient, ErrorRuleIgnoresWarningsAndUnreadableErrorsAndFailsWithTheRawText) {
    // A call fails when the "errors" list has an object whose is_warning is not the boolean true.
    // A missing flag and the text "true" therefore both count as errors, and one such entry is
    // enough beside a warning. Entries that are not objects are passed over, as is error text that
    // is blank, not JSON, or not an object at the top.
    const struct {
        std::string errorJson;
        bool fails;
    } cases[] = {
        {R"({"errors":[{"is_warning":true}])", false},
        {R"({"errors":[{"is_warning":false}]})", true},
        {R"({"errors":[{}]})", true},
        {R"({"errors":[{"is_warning":"true"}]})", true},
        {R"({"errors":[{"is_warning":true},{"command_error_type":"PT_HostIsBusy"}]})", true},
        {R"({"errors":[7,"text",{"is_warning":true}]})", false},
        {R"({"errors":[]})", false},
        {R"({"errors":null})", false},
        {R"({})", false},
        {"   ", false},
        {"not json", false},
        {R"([{"is_warning":false}])", false},
    };
    std::vector<Json> script;
    for (const auto &c : cases) {
        // One rule per case, used up in order, so the loop below must run the cases in the same
        // order. With perform off the sim only answers, which matters because this session has no
        // memory location to select.
        script.push_back(rule("SelectMemoryLocation",
                              {{"times", 1}, {"error_json", c.errorJson}, {"perform", false}}));
    }
    test::PtslSim sim(sessionDocument({}, script));
    auto client = connectedClient(sim);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.errorJson);
        if (c.fails) {
            try {
                test::runTask(client->selectMemoryLocation());
                ADD_FAILURE() << "no failure";
            } catch (const PtslCommandError &error) {
                // The exception carries the server's text byte for byte, so callers can still
                // parse or show it.
                EXPECT_EQ(std::string(error.what()), c.errorJson);
            }
        } else {
            EXPECT_NO_THROW(test::runTask(client->selectMemoryLocation()));
        }
    }
}

// Answers reach the client only through the event loop, so moving the clock before the loop turns
// puts the limit before the answer, or, one millisecond short, the answer before the limit.
TEST(PtslClient, AnAnswerAndItsLimitInEitherOrder) {
    const struct {
        const char *name;
        std::function<QCoro::Task<>(PtslClient &)> run;
        std::chrono::milliseconds advance;
        QString timeout; // empty: the answer counts
    } cases[] = {
        {"answer just before the standard limit", [](PtslClient &c) -> QCoro::Task<> { co_await c.getAllTracks(); },
         30s - 1ms, {}},
        {"standard limit first", [](PtslClient &c) -> QCoro::Task<> { co_await c.getAllTracks(); },
         30s, u"PTSL timeout after 30s for command GetTrackList"_s},
        {"opening a session waits past the standard limit",
         [](PtslClient &c) -> QCoro::Task<> { co_await c.openSession(u"/Other.ptx"_s); }, 120s - 1ms, {}},
        {"opening a session has a limit of its own",
         [](PtslClient &c) -> QCoro::Task<> { co_await c.openSession(u"/Other.ptx"_s); },
         120s, u"PTSL timeout after 120s for command OpenSession"_s},
        {"a limit passed to send", [](PtslClient &c) -> QCoro::Task<> {
             co_await c.send(c.makeRequest(ptsl::GetSessionName, std::nullopt), 5s); },
         5s, u"PTSL timeout after 5s for command GetSessionName"_s},
    };
    // One sim serves the cases in turn, and a case may leave either session open. Both sessions
    // have a track named Kick, so the closing check of each round holds whichever one is open.
    Json document = sessionDocument({test::simTrack("Kick")});
    document["sessions"] = {{"/Other.ptx", {{"session", {{"name", "Other"}, {"path", "/Other.ptx"}}},
                                            {"tracks", Json::array({test::simTrack("Kick")})}}}};
    test::PtslSim sim(document);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clock for each case, since the time advanced in one round must not count towards
        // the limits of the next.
        test::FakeClock clock(test::FakeClock::Mode::manual);
        auto client = connectedClient(sim, clock);
        auto running = c.run(*client);
        // The command has to be started before this line, so that its limit is counted from the
        // time before the advance. At 120s - 1ms the standard 30s are long over, so an answer that
        // still counts shows that openSession doesn't use the standard limit; at exactly 120s its
        // own limit wins.
        clock.advance(c.advance);
        if (c.timeout.isEmpty()) {
            EXPECT_NO_THROW(test::runTask(std::move(running)));
        } else {
            try {
                test::runTask(std::move(running));
                ADD_FAILURE() << "no time-out";
            } catch (const PtslTimeoutError &error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), c.timeout);
                // Code that knows only the general TimeoutError must be able to catch this one as
                // well.
                EXPECT_TRUE(dynamic_cast<const TimeoutError *>(&error) != nullptr);
            }
        }
        // The late answer comes and is dropped; the client goes on with the next command.
        ASSERT_TRUE(test::spinUntil([] { return ptsl_call::callsInFlight() == 0; }));
        EXPECT_EQ(test::runTask(client->getAllTracks())["track_list"][0]["name"], "Kick");
    }
}

TEST(PtslClient, ACommandThatIsNeverAnsweredWaitsForItsLimitAlone) {
    test::PtslSim sim(sessionDocument({}, {rule("GetTrackList", {{"never_answer", true}})}));
    test::FakeClock clock(test::FakeClock::Mode::manual);
    // Only the standard limit is shortened; the other limits keep their defaults.
    auto client = connectedClient(sim, clock, {.standard = 10s});
    auto running = client->getAllTracks();
    // Two requests are the registration and GetTrackList. Waiting for the second makes sure the
    // command has reached the sim before the clock moves, so the test is about a missing answer
    // and not about a request still on its way.
    ASSERT_TRUE(test::spinUntil([&] { return sim.requests().size() == 2; }));
    clock.advance(10s - 1ms);
    // Turning the event loop gives a limit that fired too early the chance to show up. At 9999 ms
    // the task must still be waiting; the last millisecond brings the total to exactly 10 s, which
    // already counts as timed out.
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.isReady());
    clock.advance(1ms);
    EXPECT_EQ(failureOf(std::move(running)), u"PTSL timeout after 10s for command GetTrackList"_s);
}

// Closing or destroying the client calls off what waits on it: the caller hears CancelledError
// and nothing of the client is touched afterwards, also when the held call ends later.
TEST(PtslClient, ClosingOrDestroyingTheClientCallsOffAWaitingCommand) {
    // Each entry names the command the sim leaves unanswered, so the call is stopped at a known
    // point. For getSessionInfo that is the second of its requests, after the first has been
    // answered normally.
    const struct {
        const char *name;
        const char *held;
        std::function<QCoro::Task<>(PtslClient &)> run;
    } commands[] = {
        {"one command", "GetTrackList", [](PtslClient &c) -> QCoro::Task<> { co_await c.getAllTracks(); }},
        {"the second of four", "GetSessionPath",
         [](PtslClient &c) -> QCoro::Task<> { co_await c.getSessionInfo(); }},
        // Its other failures move on to the next source type; a cancellation must not.
        {"a mix export", "ExportMix", [](PtslClient &c) -> QCoro::Task<> {
             co_await c.exportMix(u"Mix"_s, {{"Output", u"Main"_s}}, {}, true, std::nullopt); }},
    };
    for (const bool destroy : {false, true}) {
        for (const auto &c : commands) {
            SCOPED_TRACE(std::string(c.name) + (destroy ? ", destroyed" : ", closed"));
            auto sim = std::make_unique<test::PtslSim>(
                sessionDocument({test::simTrack("Kick")}, {rule(c.held, {{"never_answer", true}})}));
            test::FakeClock clock(test::FakeClock::Mode::manual);
            auto client = connectedClient(*sim, clock);
            auto running = c.run(*client);
            // The held command must be the latest request before the client goes away. The
            // registration alone doesn't satisfy this, and neither does GetSessionName in the
            // session info case.
            ASSERT_TRUE(test::spinUntil([&] {
                const auto requests = sim->requests();
                return !requests.empty() && requests.back()["command"] == c.held;
            }));
            // In the session info case this is 3: the registration, GetSessionName and
            // GetSessionPath. The same number after the cancellation proves that no further getter
            // was sent, and for the mix export that no other source type was tried.
            const std::size_t sent = sim->requests().size();
            if (destroy) {
                // The running task outlives the client here, so whatever it does when it resumes
                // must not touch the client.
                client.reset();
            } else {
                client->close();
            }
            try {
                test::runTask(std::move(running));
                ADD_FAILURE() << "not called off";
            } catch (const CancelledError &error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), u"The PTSL client is closed."_s);
            }
            EXPECT_EQ(sim->requests().size(), sent);
            // The held call ends with the sim; its answer finds nobody.
            sim.reset();
            // The count isn't tied to one client, so a call left over from this round would still
            // be counted when a later round or test waits for zero.
            ASSERT_TRUE(test::spinUntil([] { return ptsl_call::callsInFlight() == 0; }));
        }
    }
}

TEST(PtslClient, NoServerListeningFailsFastWithTheGrpcError) {
    // The limit can't pass on the standing clock: the failure is gRPC's own.
    PtslClient client(test::unusedLoopbackAddress(), standingClock(), {.standard = 10s});
    try {
        test::runTask(client.connect());
        FAIL() << "connected to nothing";
    } catch (const PtslRpcError &error) {
        // 14 is gRPC's status code UNAVAILABLE, which it reports when no connection can be made.
        EXPECT_EQ(error.code(), 14);
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"UNAVAILABLE"_s));
    }
    EXPECT_FALSE(client.sessionId().has_value());
}

TEST(PtslClient, AGrpcStatusReachesTheCallerUnchangedAndKeepsTheSessionId) {
    test::PtslSim sim(sessionDocument({}, {
        rule("GetTrackList", {{"times", 1}, {"grpc_status", {{"code", 13}, {"message", "boom"}}}}),
    }));
    auto client = connectedClient(sim);
    try {
        test::runTask(client->getAllTracks());
        FAIL() << "no failure";
    } catch (const PtslRpcError &error) {
        EXPECT_EQ(error.code(), 13);
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"boom"_s));
    }
    // A failed command does not undo the registration, so the caller can go on without another
    // connect().
    EXPECT_EQ(client->sessionId(), u"sim-session-1"_s);
}

TEST(PtslClient, CloseIsIdempotentAndEndsTheClient) {
    test::PtslSim sim(sessionDocument());
    auto client = connectedClient(sim);
    client->close();
    EXPECT_NO_THROW(client->close());
    EXPECT_TRUE(client->isClosed());
    // A closed client answers with its own text and not with the one for a missing connection, and
    // the failure is a CancelledError, the same type a waiting command gets when the client is
    // closed. The single request at the end is the registration: close() itself sends nothing to
    // the server.
    EXPECT_EQ(failureOf(client->getAllTracks()), u"The PTSL client is closed."_s);
    EXPECT_THROW(test::runTask(client->getAllTracks()), CancelledError);
    EXPECT_EQ(sim.requests().size(), 1u);
}

// Each command method sends exactly these requests after registration.
TEST(PtslClient, EachCommandSendsItsExactBody) {
    const std::string trackListAll =
        R"({"track_filter_list":[{"filter":"All","is_inverted":false}],"is_filter_list_additive":true,"pagination_request":{"limit":0,"offset":0}})";
    const std::string trackListSelected =
        R"({"track_filter_list":[{"filter":"Selected","is_inverted":false}],"is_filter_list_additive":true,"pagination_request":{"limit":0,"offset":0}})";
    using Sent = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char *name;
        std::function<QCoro::Task<>(PtslClient &)> run;
        Sent sent;
    } cases[] = {
        {"openSession", [](PtslClient &c) -> QCoro::Task<> { co_await c.openSession(u"/Sessions/Ünïcode \"x\".ptx"_s); },
         {{"OpenSession", R"({"session_path":"/Sessions/Ünïcode \"x\".ptx","behavior_options":{}})"}}},
        {"getSelectedTracks", [](PtslClient &c) -> QCoro::Task<> { co_await c.getSelectedTracks(); },
         {{"GetTrackList", trackListSelected}}},
        {"getAllTracks", [](PtslClient &c) -> QCoro::Task<> { co_await c.getAllTracks(); },
         {{"GetTrackList", trackListAll}}},
        {"getTracks", [](PtslClient &c) -> QCoro::Task<> { co_await c.getTracks(); },
         {{"GetTrackList", R"({"track_filter_list":[{"filter":"Selected","is_inverted":true}],"is_filter_list_additive":true,"pagination_request":{"limit":0,"offset":0}})"}}},
        {"selectAllClipsOnTrack", [](PtslClient &c) -> QCoro::Task<> { co_await c.selectAllClipsOnTrack(u"Kick"_s); },
         {{"SelectTracksByName", R"({"track_names":["Kick"],"selection_mode":"SM_Replace","pagination_request":{"limit":0,"offset":0}})"},
          {"SelectAllClipsOnTrack", R"({"track_name":"Kick"})"}}},
        {"renameTargetTrack", [](PtslClient &c) -> QCoro::Task<> { co_await c.renameTargetTrack(u"Kick"_s, u"Kick In"_s); },
         {{"RenameTargetTrack", R"({"current_name":"Kick","new_name":"Kick In"})"}}},
        {"closeSession", [](PtslClient &c) -> QCoro::Task<> { co_await c.closeSession(); },
         {{"CloseSession", R"({"save_on_close":true})"}}},
        {"getSessionInfo", [](PtslClient &c) -> QCoro::Task<> { co_await c.getSessionInfo(); },
         {{"GetSessionName", ""}, {"GetSessionPath", ""}, {"GetSessionSampleRate", ""}, {"GetSessionBitDepth", ""}}},
        {"clearMemoryLocation", [](PtslClient &c) -> QCoro::Task<> { co_await c.clearMemoryLocation(); },
         {{"ClearMemoryLocation", R"({"location_list":[999]})"}}},
        {"renameTargetClip", [](PtslClient &c) -> QCoro::Task<> { co_await c.renameTargetClip(u"Kick"_s, u"Kick In"_s, true); },
         {{"RenameTargetClip", R"({"clip_name":"Kick","new_name":"Kick In","rename_file":true})"}}},
        {"createMemoryLocation", [](PtslClient &c) -> QCoro::Task<> { co_await c.createMemoryLocation(); },
         {{"CreateMemoryLocation", R"({"number":999,"name":"trackconfig","time_properties":"TP_Selection","reference":"MLR_FollowTrackTimebase","general_properties":{"zoom_settings":true,"pre_post_roll_times":true,"track_visibility":false,"track_heights":true,"group_enables":false,"window_configuration":true,"window_configuration_index":1,"venue_snapshot_index":1},"comments":"","color_index":1,"location":"MLC_Track","track_name":""})"}}},
        {"selectTrack", [](PtslClient &c) -> QCoro::Task<> { co_await c.selectTrack(u"Kick"_s); },
         {{"SelectTracksByName", R"({"track_names":["Kick"],"selection_mode":"SM_Replace","pagination_request":{"limit":0,"offset":0}})"}}},
        {"selectTracks", [](PtslClient &c) -> QCoro::Task<> { co_await c.selectTracks({}); },
         {{"SelectTracksByName", R"({"track_names":[],"selection_mode":"SM_Replace","pagination_request":{"limit":0,"offset":0}})"}}},
        {"setTimelinetoSelection", [](PtslClient &c) -> QCoro::Task<> {
             // The two flags turn into TB_ texts in place, so the keys stay in the caller's order.
             // The boolean true becomes TB_True, while "yes", a text, becomes TB_False.
             co_await c.setTimelinetoSelection(Json::parse(R"({"in_time":"0","pre_roll_enabled":true,"out_time":"480000","post_roll_enabled":"yes"})"));
         },
         {{"SetTimelineSelection", R"({"in_time":"0","pre_roll_enabled":"TB_True","out_time":"480000","post_roll_enabled":"TB_False"})"}}},
        {"getSelectionTimeline", [](PtslClient &c) -> QCoro::Task<> { co_await c.getSelectionTimeline(); },
         {{"GetTimelineSelection", R"({"location_type":"TLType_Samples"})"}}},
        {"selectMemoryLocation", [](PtslClient &c) -> QCoro::Task<> { co_await c.selectMemoryLocation(); },
         {{"SelectMemoryLocation", R"({"number":999})"}}},
        {"setTrackMuteState", [](PtslClient &c) -> QCoro::Task<> { co_await c.setTrackMuteState(true, {u"Kick"_s, u"Snare"_s}); },
         {{"SetTrackMuteState", R"({"track_names":["Kick","Snare"],"enabled":true})"}}},
        {"setTrackSoloState", [](PtslClient &c) -> QCoro::Task<> { co_await c.setTrackSoloState(false, {u"Kick"_s}); },
         {{"SetTrackSoloState", R"({"track_names":["Kick"],"enabled":false})"}}},
        {"setOpenStateRoutingFolders", [](PtslClient &c) -> QCoro::Task<> { co_await c.setOpenStateRoutingFolders(true); },
         {{"GetTrackList", trackListAll}, {"SetTrackOpenState", R"({"track_names":["Drums","Keys"],"enabled":true})"}}},
        {"generateUniqueTrackName", [](PtslClient &c) -> QCoro::Task<> { co_await c.generateUniqueTrackName(u"Kick"_s); },
         {{"GetTrackList", trackListAll}}},
        {"getSelectedTracksExcludingTheOnesInRoutingFolders",
         [](PtslClient &c) -> QCoro::Task<> { co_await c.getSelectedTracksExcludingTheOnesInRoutingFolders(); },
         {{"GetTrackList", trackListSelected}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The session has what the commands refer to: a selected track Kick, a second track to
        // mute, and two routing folders around a nested track, so that the folder command has to
        // pick Drums and Keys and leave out the rest.
        Json document = sessionDocument({test::simTrack("Kick", "TT_Audio", true), test::simTrack("Drums", "TT_RoutingFolder"),
                                         test::simTrack("Snare", "TT_Audio", false, "Drums"), test::simTrack("Keys", "TT_RoutingFolder")});
        document["memory_locations"] = Json::array({{{"number", 999}, {"name", "trackconfig"}}});
        document["sessions"] = {{"/Sessions/Ünïcode \"x\".ptx", Json::object()}};
        if (std::string(c.name) == "openSession") {
            document["session"] = nullptr;
        }
        // The sim refuses to create a memory location whose number is taken, so this case starts
        // without number 999, while clearing and selecting need it to be there.
        if (std::string(c.name) == "createMemoryLocation") {
            document["memory_locations"] = Json::array();
        }
        test::PtslSim sim(document);
        auto client = connectedClient(sim);
        test::LogCapture log;
        test::runTask(c.run(*client));
        auto requests = sim.requests();
        // Drops the registration made by connectedClient, which the expected lists leave out.
        requests.erase(requests.begin());
        Sent sent;
        for (const Json &request : requests) {
            sent.emplace_back(request["command"], request["body"]);
            EXPECT_EQ(request["session_id"], "sim-session-1");
            EXPECT_EQ(request["version"], 5);
        }
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(PtslClient, ImportSendsItsBodyAndReadsEveryAnswerForm) {
    const std::string body =
        R"({"import_type":"Audio","audio_data":{"file_list":["/a/Kick.wav","/a/Snare.wav"],"audio_operations":"CopyAudio","destination":"MD_NewTrack","location":"ML_SessionStart","location_data":{"location_type":"Start","location_value":"00:00:00.000","location_options":"MinSecs"}}})";
    // An empty answer gives a success object made by the client, with the files that were passed
    // in. A JSON object is handed on unchanged. Other text still counts as success and is kept
    // under raw_response. Import is stricter about error JSON than the usual rule: a mere warning
    // makes it fail.
    const struct {
        Json rule;
        std::string result;  // the answer object, or the failure text
    } cases[] = {
        {{{"response_body", ""}},
         R"({"success":true,"message":"Import completed successfully","imported_files":["/a/Kick.wav","/a/Snare.wav"]})"},
        {{{"response_body", R"({"created":2})"}}, R"({"created":2})"},
        {{{"response_body", "done"}},
         R"j({"success":true,"message":"Import completed successfully (no response data)","imported_files":["/a/Kick.wav","/a/Snare.wav"],"raw_response":"done"})j"},
        {{{"error_json", R"({"errors":[{"is_warning":true}]})"}},
         R"(Import failed: {"errors":[{"is_warning":true}]})"},
    };
    std::vector<Json> script;
    for (const auto &c : cases) {
        Json r = c.rule;
        r["times"] = 1;
        // The sim only answers and doesn't try to import the paths, which are just example names.
        r["perform"] = false;
        script.push_back(rule("Import", r));
    }
    test::PtslSim sim(sessionDocument({}, script));
    auto client = connectedClient(sim);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        // The expected text stands for either outcome: the dumped answer if the call returns, or
        // the exception's text if it throws.
        try {
            const Json answer = test::runTask(
                client->importAudioAsTrack({u"/a/Kick.wav"_s, u"/a/Snare.wav"_s}, u"CopyAudio"_s));
            EXPECT_EQ(answer.dump(), c.result);
        } catch (const std::exception &error) {
            EXPECT_EQ(std::string(error.what()), c.result);
        }
    }
    EXPECT_EQ(failureOf(client->importAudioAsTrack({}, u"AddAudio"_s)), u"audioFiles cannot be empty"_s);
    const auto requests = sim.requests();
    // One registration and one request per case, 5 in total. The call with the empty file list
    // adds none, because it fails before anything is sent.
    ASSERT_EQ(requests.size(), 1u + std::size(cases));
    EXPECT_EQ(requests[1]["body"], body);
}

TEST(PtslClient, ImportCreatesTracksInTheSimulatedSession) {
    QTemporaryDir dir;
    const QString kick = dir.filePath(u"Kick.wav"_s);
    // Leaves an empty Kick.wav on disk, so the import is given a path that exists; the temporary
    // QFile closes it at the end of the statement.
    QFile(kick).open(QIODevice::WriteOnly);
    test::PtslSim sim(sessionDocument({test::simTrack("Kick", "TT_Audio", true), test::simTrack("Bass")}));
    auto client = connectedClient(sim);
    test::runTask(client->importAudioAsTrack({kick}, u"AddAudio"_s));
    const Json selected = test::runTask(client->getSelectedTracks());
    // Kick was selected before the import and now only the new track is, so the import replaces
    // the selection. The name Kick is taken, which gives Kick.1, and the new track goes right
    // after the formerly selected one, ahead of Bass.
    ASSERT_EQ(selected["track_list"].size(), 1u);
    EXPECT_EQ(selected["track_list"][0]["name"], "Kick.1");
    const Json all = test::runTask(client->getAllTracks());
    EXPECT_EQ(all["track_list"][1]["name"], "Kick.1");
}

TEST(PtslClient, GenerateUniqueTrackNameCountsUpPastTakenNames) {
    // The wanted name is used as it is when free; otherwise a number is added, starting at 1,
    // until a name is free. Kick and Kick 1 lead to Kick 2, while Kick and Kick 2 lead to Kick 1,
    // as gaps are filled. The comparison is case-sensitive, so kick doesn't block Kick.
    const struct {
        std::vector<std::string> names;
        QString desired;
        QString expected;
    } cases[] = {
        {{"Kick", "Kick 1"}, u"Kick"_s, u"Kick 2"_s},
        {{"Snare"}, u"Kick"_s, u"Kick"_s},
        {{"Kick 1"}, u"Kick"_s, u"Kick"_s},
        {{"kick"}, u"Kick"_s, u"Kick"_s},
        {{"Kick", "Kick 2"}, u"Kick"_s, u"Kick 1"_s},
    };
    std::vector<Json> script;
    for (const auto &c : cases) {
        Json list = Json::array();
        for (const auto &name : c.names) {
            list.push_back({{"name", name}, {"type", "TT_Audio"}});
        }
        list.push_back({{"type", "TT_Audio"}});  // a track without a name takes no name
        script.push_back(rule("GetTrackList", {{"times", 1}, {"response_body", Json{{"track_list", list}}.dump()}}));
    }
    test::PtslSim sim(sessionDocument({}, script));
    auto client = connectedClient(sim);
    for (const auto &c : cases) {
        EXPECT_EQ(test::runTask(client->generateUniqueTrackName(c.desired)), c.expected) << c.names.size();
    }
}

TEST(PtslClient, SelectionWithoutTracksWhoseFolderIsSelectedToo) {
    // A track is left out only when its own folder is selected too. In A goes because A is
    // selected, In B stays because B is not, and Loose has no folder.
    test::PtslSim sim(sessionDocument({
        test::simTrack("A", "TT_RoutingFolder", true),
        test::simTrack("In A", "TT_Audio", true, "A"),
        test::simTrack("B", "TT_RoutingFolder", false),
        test::simTrack("In B", "TT_Audio", true, "B"),
        test::simTrack("Loose", "TT_Audio", true),
    }));
    auto client = connectedClient(sim);
    const Json answer = test::runTask(client->getSelectedTracksExcludingTheOnesInRoutingFolders());
    std::vector<std::string> names;
    for (const Json &t : answer["track_list"]) {
        names.push_back(t["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "In B", "Loose"}));
}

TEST(PtslClient, ASavedSelectionIsSentTheSameWayEveryTime) {
    test::PtslSim sim(sessionDocument());
    auto client = connectedClient(sim);
    // The same object is sent twice to show that the flags are converted in a copy. Were TB_True
    // written back into the caller's object, the second call would find a text where it expects a
    // boolean.
    const Json saved = Json::parse(R"({"in_time":"10","out_time":"20","pre_roll_enabled":true,"post_roll_enabled":false})");
    test::runTask(client->setTimelinetoSelection(saved));
    test::runTask(client->setTimelinetoSelection(saved));
    EXPECT_EQ(saved["pre_roll_enabled"], true);
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1]["body"], requests[2]["body"]);
    EXPECT_EQ(requests[2]["body"],
              R"({"in_time":"10","out_time":"20","pre_roll_enabled":"TB_True","post_roll_enabled":"TB_False"})");
    // Read back, the flags are booleans again.
    EXPECT_EQ(test::runTask(client->getSelectionTimeline()).dump(), saved.dump());
}

TEST(PtslClient, RoutingFoldersOfASessionWithoutFoldersSendAnEmptyList) {
    test::PtslSim sim(sessionDocument({test::simTrack("Kick")}));
    auto client = connectedClient(sim);
    test::runTask(client->setOpenStateRoutingFolders(false));
    // The last request is the one that follows the track list query. Without folders the command
    // is still sent, with an empty list, and not skipped.
    EXPECT_EQ(sim.requests().back()["body"], R"({"track_names":[],"enabled":false})");
}

TEST(PtslClient, RenameTargetTrackReadsSuccessFromTheAnswer) {
    // Success is assumed unless the answer says otherwise: a blank body, a missing field and null
    // all give true, and an explicit false gives false.
    const struct {
        std::string body;
        bool result;
    } cases[] = {{"", true}, {"  ", true}, {"{}", true}, {R"({"success":null})", true},
                 {R"({"success":false})", false}, {R"({"success":true})", true}};
    std::vector<Json> script;
    for (const auto &c : cases) {
        script.push_back(rule("RenameTargetTrack", {{"times", 1}, {"response_body", c.body}, {"perform", false}}));
    }
    test::PtslSim sim(sessionDocument({}, script));
    auto client = connectedClient(sim);
    for (const auto &c : cases) {
        EXPECT_EQ(test::runTask(client->renameTargetTrack(u"a"_s, u"b"_s)), c.result) << c.body;
    }
}

TEST(PtslClient, SelectTrackDecodesItsAnswerBeforeTheErrorRule) {
    test::PtslSim sim(sessionDocument({test::simTrack("Kick")}, {
        rule("SelectTracksByName", {{"times", 1}, {"response_body", ""},
                                    {"error_json", R"({"errors":[{"is_warning":false}]})"}}),
    }));
    auto client = connectedClient(sim);
    // This answer is wrong in two ways, an empty body and a real error. The format error must win,
    // because the body is decoded before the error JSON is looked at. The rule is then used up, so
    // the second call gets the sim's normal answer.
    EXPECT_THROW(test::runTask(client->selectTrack(u"Kick"_s)), PtslFormatError);
    EXPECT_EQ(test::runTask(client->selectTrack(u"Kick"_s)).dump(), "{}");
}

TEST(PtslClient, SessionInfoReadsTheFourTextsAndFailsWithoutASession) {
    test::PtslSim sim(sessionDocument());
    auto client = connectedClient(sim);
    const PtslSessionInfo info = test::runTask(client->getSessionInfo());
    EXPECT_EQ(info.sessionName, u"Song"_s);
    EXPECT_EQ(info.sessionPath, u"/Sessions/Song/Song.ptx"_s);
    EXPECT_EQ(info.sampleRate, u"SR_48000"_s);
    EXPECT_EQ(info.bitDepth, u"Bit24"_s);

    // The close succeeds and leaves no session open, so the getters that follow meet the server's
    // error and the caller gets no half-filled info.
    test::runTask(client->closeSession());
    EXPECT_TRUE(failureOf(client->getSessionInfo()).contains(u"PT_NoOpenedSession"_s));
}

TEST(PtslClient, ASessionGetterWithoutItsTextFails) {
    // A number in place of the text and a missing field are both format errors, not an empty name.
    // GetSessionName is the first of the getters, so each call ends there and uses up one rule.
    test::PtslSim sim(sessionDocument({}, {
        rule("GetSessionName", {{"times", 1}, {"response_body", R"({"session_name":7})"}}),
        rule("GetSessionName", {{"times", 1}, {"response_body", R"({"other":"x"})"}}),
    }));
    auto client = connectedClient(sim);
    EXPECT_THROW(test::runTask(client->getSessionInfo()), PtslFormatError);
    EXPECT_THROW(test::runTask(client->getSessionInfo()), PtslFormatError);
}

// Later engines read the simulated session back, so its state must follow the commands.
TEST(PtslClient, TheSimulatedSessionFollowsTheCommands) {
    test::PtslSim sim(sessionDocument({test::simTrack("Drums", "TT_RoutingFolder"),
                                       test::simTrack("Kick", "TT_Audio", false, "Drums"),
                                       test::simTrack("Bass")}));
    auto client = connectedClient(sim);
    test::runTask(client->renameTargetTrack(u"Drums"_s, u"Perc"_s));
    test::runTask(client->renameTargetClip(u"Kick"_s, u"Kick In"_s, false));
    // The clip has just been renamed but the track is still called Kick, so track commands go on
    // using the old name.
    test::runTask(client->setTrackSoloState(true, {u"Kick"_s}));
    test::runTask(client->setTrackMuteState(true, {u"Bass"_s}));
    test::runTask(client->setOpenStateRoutingFolders(true));
    test::runTask(client->createMemoryLocation());
    // Number 999 is taken by the call before, so this one is refused, and the state below must
    // still show a single memory location.
    EXPECT_THROW(test::runTask(client->createMemoryLocation()), PtslCommandError);
    EXPECT_TRUE(failureOf(client->setTrackSoloState(true, {u"Nope"_s})).contains(u"PT_NoTrackFound"_s));

    const Json state = sim.state();
    const Json &tracks = state["tracks"];
    EXPECT_EQ(tracks[0]["name"], "Perc");
    EXPECT_EQ(tracks[0]["open"], true);
    // Renaming a folder must also change the parent name stored in its tracks; otherwise Kick
    // would point to a folder that no longer exists.
    EXPECT_EQ(tracks[1]["parent_folder_name"], "Perc");
    EXPECT_EQ(tracks[1]["clips"], Json::array({"Kick In"}));
    EXPECT_EQ(tracks[1]["solo"], true);
    EXPECT_EQ(tracks[2]["mute"], true);
    EXPECT_EQ(state["memory_locations"].size(), 1u);
    EXPECT_EQ(state["memory_locations"][0]["number"], 999);
}

TEST(PtslClient, DebugLinesOfTheCompositeCommands) {
    test::PtslSim sim(sessionDocument({test::simTrack("Kick")}));
    auto client = connectedClient(sim);
    // Capturing starts after the connection is made, so nothing logged while connecting gets into
    // the expected list.
    test::LogCapture log;
    test::runTask(client->selectAllClipsOnTrack(u"Kick"_s));
    test::runTask(client->closeSession());
    // The sim answers these commands with an empty body, so the response lines end right after the
    // colon and space. selectAllClipsOnTrack sends two commands but logs one response.
    EXPECT_EQ(log.messages(), (QStringList{u"selecting all clips on track Kick"_s, u"response: "_s,
                                           u"close response: "_s}));
}

} // namespace
} // namespace kavrin
