/*
 * Checks that the simulated Pro Tools keeps several sessions apart: what each holds while another
 * is open, what closing keeps, and which session a request reaches. The tests seed a sim with
 * sessions A and B, drive it through a connected client and read sim.state(), where "sessions" has
 * an entry for each path while the top-level "tracks" and "memory_locations" follow the open
 * session. heldBy reduces an entry to a Held value, so one comparison covers its tracks, markers
 * and open flag.
 */
#include "fake_clock.h"
#include "ptsl/ptsl_client.h"
#include "ptsl_sim.h"
#include "run_task.h"

#include "ptsl/ptsl.grpc.pb.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Time stands still, so no limit passes.
test::FakeClock &sessionsClock() {
    // Made on first use and shared by the tests; being static, it outlives the clients that are
    // given it.
    static test::FakeClock clock(test::FakeClock::Mode::manual);
    return clock;
}

std::unique_ptr<PtslClient> sessionsClient(const test::PtslSim &sim) {
    auto client = std::make_unique<PtslClient>(sim.address(), sessionsClock());
    // Connecting sends a RegisterConnection, which the request log test finds as its first entry.
    test::runTask(client->connect());
    return client;
}

// A CloseSession the app never sends: without saving.
std::string closeWithoutSaving(const test::PtslSim &sim) {
    auto stub = ptsl::PTSL::NewStub(grpc::CreateChannel(sim.address().toStdString(), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    // gRPC measures this deadline against the real clock, so the fake one has no part here; the
    // limit ends a call that hangs.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
    ptsl::Request request;
    request.mutable_header()->set_command(ptsl::CloseSession);
    request.set_request_body_json(R"({"save_on_close":false})");
    ptsl::Response response;
    const grpc::Status status = stub->SendGrpcRequest(&context, request, &response);
    // Empty only when the call went through and the sim reported no error. A failed call gets a
    // text of its own, so comparing with "" catches both.
    return status.ok() ? response.response_error_json() : "call failed: " + status.error_message();
}

QStringList trackNames(const Json &tracks) {
    QStringList names;
    for (const Json &track : tracks) {
        names << QString::fromStdString(track["name"].get<std::string>());
    }
    return names;
}

// What a session holds in the sim's state: its track names and memory location numbers.
struct Held {
    QStringList tracks;
    std::vector<int> locations;
    bool open = false;
    // Compares member by member, so the order of tracks and of locations counts too.
    bool operator==(const Held &) const = default;
};

// The path must have an entry with all three keys: state is const, and operator[] on a const
// document must not be given a missing key.
Held heldBy(const Json &state, const std::string &path) {
    const Json &entry = state["sessions"][path];
    Held held{trackNames(entry["tracks"]), {}, entry["open"].get<bool>()};
    for (const Json &location : entry["memory_locations"]) {
        held.locations.push_back(location["number"].get<int>());
    }
    return held;
}

const std::string sessionPathA = "/Sessions/A/A.ptx";
const std::string sessionPathB = "/Sessions/B/B.ptx";

// Session A open with "Kick", B ready to open with "Bass".
Json twoSessions() {
    return test::simSessions(sessionPathA, Json::array({test::simTrack("Kick")}), {{sessionPathB, Json::array({test::simTrack("Bass")})}});
}

TEST(PtslSimSessions, ASessionKeepsItsTracksAndMarkersWhileAnotherIsOpen) {
    test::PtslSim sim(twoSessions());
    auto client = sessionsClient(sim);

    EXPECT_EQ(heldBy(sim.state(), sessionPathA), (Held{{u"Kick"_s}, {}, true}));
    EXPECT_EQ(heldBy(sim.state(), sessionPathB), (Held{{u"Bass"_s}, {}, false}));

    // Two changes to A before the switch: a renamed track and a marker, which gets the number 999.
    test::runTask(client->renameTargetTrack(u"Kick"_s, u"Kick In"_s));
    test::runTask(client->createMemoryLocation());
    test::runTask(client->openSession(QString::fromStdString(sessionPathB)));

    Json state = sim.state();
    EXPECT_EQ(heldBy(state, sessionPathA), (Held{{u"Kick In"_s}, {999}, false}));
    EXPECT_EQ(heldBy(state, sessionPathB), (Held{{u"Bass"_s}, {}, true}));
    // The open session's own keys follow B; its markers are B's, not A's.
    EXPECT_EQ(trackNames(state["tracks"]), QStringList{u"Bass"_s});
    EXPECT_TRUE(state["memory_locations"].empty());
    EXPECT_EQ(test::runTask(client->getSessionInfo()).sessionName, u"B"_s);

    test::runTask(client->openSession(QString::fromStdString(sessionPathA)));
    state = sim.state();
    EXPECT_EQ(heldBy(state, sessionPathA), (Held{{u"Kick In"_s}, {999}, true}));
    EXPECT_EQ(trackNames(state["tracks"]), QStringList{u"Kick In"_s});
    // The marker came back with A as a live one, so it can be selected again by its number.
    test::runTask(client->selectMemoryLocation());
    EXPECT_EQ(sim.state()["selected_memory_location"], 999);
}

TEST(PtslSimSessions, ClosingKeepsWhatWasSavedOnly) {
    test::PtslSim sim(twoSessions());
    auto client = sessionsClient(sim);

    // Saved on close (the app's CloseSession always saves).
    test::runTask(client->createMemoryLocation());
    test::runTask(client->closeSession());
    Json state = sim.state();
    // With no session open the top-level keys are emptied, while A's own entry keeps the marker.
    EXPECT_TRUE(state["session"].is_null());
    EXPECT_TRUE(state["tracks"].empty());
    EXPECT_TRUE(state["memory_locations"].empty());
    EXPECT_EQ(heldBy(state, sessionPathA), (Held{{u"Kick"_s}, {999}, false}));

    // Closed without saving: B keeps what it held when it was opened.
    test::runTask(client->openSession(QString::fromStdString(sessionPathB)));
    // Both changes must be gone after the close: "Bass DI" is "Bass" again and the list of markers
    // is empty.
    test::runTask(client->createMemoryLocation());
    test::runTask(client->renameTargetTrack(u"Bass"_s, u"Bass DI"_s));
    EXPECT_EQ(closeWithoutSaving(sim), "");
    EXPECT_EQ(heldBy(sim.state(), sessionPathB), (Held{{u"Bass"_s}, {}, false}));
}

TEST(PtslSimSessions, OpeningAnUnknownPathFailsAndAnEmptySeedOpensEmpty) {
    Json document = twoSessions();
    // Gives no name, tracks or markers, so the sim has to take "New Song" from the path and treat
    // both lists as empty.
    document["sessions"]["/Sessions/New/New Song.ptx"] = Json::object();
    test::PtslSim sim(document);
    auto client = sessionsClient(sim);

    EXPECT_THROW(test::runTask(client->openSession(u"/Sessions/Nowhere.ptx"_s)), PtslCommandError);
    // A failed open must leave the current session open.
    EXPECT_EQ(heldBy(sim.state(), sessionPathA).open, true);

    test::runTask(client->openSession(u"/Sessions/New/New Song.ptx"_s));
    const PtslSessionInfo info = test::runTask(client->getSessionInfo());
    EXPECT_EQ(info.sessionName, u"New Song"_s);
    EXPECT_EQ(info.sessionPath, u"/Sessions/New/New Song.ptx"_s);
    EXPECT_EQ(heldBy(sim.state(), "/Sessions/New/New Song.ptx"), (Held{{}, {}, true}));
}

TEST(PtslSimSessions, TheRequestLogNamesTheSessionEachRequestReached) {
    test::PtslSim sim(twoSessions());
    auto client = sessionsClient(sim);
    test::runTask(client->createMemoryLocation());
    test::runTask(client->openSession(QString::fromStdString(sessionPathB)));
    test::runTask(client->createMemoryLocation());
    test::runTask(client->selectMemoryLocation());
    test::runTask(client->clearMemoryLocation());

    std::vector<std::pair<std::string, std::string>> seen;
    for (const Json &request : sim.requests()) {
        seen.emplace_back(request["command"], request["open_session"]);
    }
    // The log names the session that was open when a request arrived, before it took effect: the
    // OpenSession that switches to B is listed under A.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"RegisterConnection", sessionPathA},
                                                                       {"CreateMemoryLocation", sessionPathA},
                                                                       {"OpenSession", sessionPathA},
                                                                       {"CreateMemoryLocation", sessionPathB},
                                                                       {"SelectMemoryLocation", sessionPathB},
                                                                       {"ClearMemoryLocation", sessionPathB}}));
    // The same client call made a marker in each session; clearing B's must leave A's 999 in
    // place.
    EXPECT_EQ(heldBy(sim.state(), sessionPathA).locations, std::vector<int>{999});
    EXPECT_TRUE(heldBy(sim.state(), sessionPathB).locations.empty());
}

} // namespace
} // namespace kavrin
