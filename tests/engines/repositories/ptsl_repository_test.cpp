/*
 * Tests the repository that drives Pro Tools over PTSL, partly through pure conversion functions
 * fed literal JSON and partly through a simulated PTSL server. The simulator tests build a session
 * document, start a sim from it, point a repository at the sim's address and then check returned
 * models, recorded requests, log lines or exceptions. One table of operations feeds the tests for
 * registration, failure handling and closing, so its names, commands and order are shared data.
 * Scripted rules in the document make a chosen command fail or stay unanswered, and a hand-moved
 * clock decides when a limit runs out.
 */
#include "engines/repositories/ptsl_repository.h"

#include "fake_clock.h"
#include "log_capture.h"
#include "ptsl_sim.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Builds the session a sim starts from: folder Drums holding Kick, plus Bass at the top level.
// Tests compare against exactly these names, parents and this order, so a change here shows up in
// the expected lists of TrackListsOverPtsl. The script holds the rules that bend the sim's
// answers; an empty one leaves it to answer normally.
Json sessionDocument(std::vector<Json> script = {}) {
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}};
    document["tracks"] = std::vector<Json>{test::simTrack("Drums", "TT_RoutingFolder", true),
                                           test::simTrack("Kick", "TT_Audio", true, "Drums"),
                                           test::simTrack("Bass", "TT_Audio", true)};
    document["memory_locations"] = Json::array({{{"number", 999}, {"name", "trackconfig"}}});
    document["script"] = script;
    return document;
}

// Makes the sim answer the given command with an error. The error is passed as JSON text inside a
// string, not as nested JSON, because the tests expect that very text to come back in exceptions
// and log lines.
Json failingRule(const std::string &command) {
    return {{"command", command},
            {"error_json", R"({"errors":[{"command_error_type":"PT_HostIsBusy","is_warning":false}]})"}};
}

// Must stay character for character the same as the text in failingRule: the comparisons are on
// strings, so even a different key order or an added space would fail them.
const QString fatalErrorText =
    uR"({"errors":[{"command_error_type":"PT_HostIsBusy","is_warning":false}]})"_s;

// PTSL's limits pass only when a test moves this clock.
test::FakeClock &ptslClock() {
    // One instance serves every test in the process and is never reset, so tests may only rely on
    // how far they advance it, not on its absolute time.
    static test::FakeClock clock(test::FakeClock::Mode::manual);
    return clock;
}

// Callers declare the sim before the repository, so that the repository and its client are
// destroyed while the server is still there.
std::shared_ptr<PTSLRepository> repositoryFor(const test::PtslSim &sim,
                                              std::chrono::milliseconds registerTimeout =
                                                  PTSLRepository::defaultRegisterTimeout) {
    return PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock()), registerTimeout);
}

TEST(PTSLRepository, ConvertsPtslTracksToTrackModels) {
    // Each row pairs a raw track with the model expected from it. Six colour digits are kept as
    // they are, with no alpha added (#ff8000 gives 0xff8000), and eight keep their leading alpha
    // byte. A colour that is missing, empty after the #, not hexadecimal or not a string falls
    // back to ptslDefaultTrackColor instead of failing the track. A type without its own mapping,
    // such as TT_Midi, becomes audio.
    const struct {
        const char *name;
        Json track;
        PtslTrackConversion conversion;
        TrackType type;
        quint32 color;
        QString parent;
    } cases[] = {
        {"audio with colour", Json::parse(R"({"id":"t1","name":"Kick","type":"TT_Audio","color":"#ff8000","parent_folder_name":"Drums"})"),
         {.selected = true, .keepParent = true}, TrackType::audio, 0xff8000, u"Drums"_s},
        {"aux, full ARGB colour", Json::parse(R"({"id":"t1","name":"Kick","type":"TT_Aux","color":"#ff336699"})"),
         {.selected = false, .keepParent = true}, TrackType::aux, 0xff336699, u""_s},
        {"routing folder, parent dropped", Json::parse(R"({"id":"t1","name":"Kick","type":"TT_RoutingFolder","color":"#","parent_folder_name":"Top"})"),
         {.selected = true, .keepParent = false}, TrackType::routingFolder, ptslDefaultTrackColor, u""_s},
        {"other type, no colour", Json::parse(R"({"id":"t1","name":"Kick","type":"TT_Midi"})"),
         {.selected = false, .keepParent = true}, TrackType::audio, ptslDefaultTrackColor, u""_s},
        {"unreadable colour", Json::parse(R"({"id":"t1","name":"Kick","type":"TT_Audio","color":"#zz"})"),
         {.selected = false, .keepParent = true}, TrackType::audio, ptslDefaultTrackColor, u""_s},
        {"colour not text", Json::parse(R"({"id":"t1","name":"Kick","type":"TT_Audio","color":16711680})"),
         {.selected = false, .keepParent = true}, TrackType::audio, ptslDefaultTrackColor, u""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TrackModel model = trackModelFromPtsl(c.track, c.conversion);
        EXPECT_EQ(model.id, u"t1"_s);
        EXPECT_EQ(model.name, u"Kick"_s);
        EXPECT_EQ(model.type, c.type);
        EXPECT_EQ(model.color, c.color);
        EXPECT_EQ(model.parent, c.parent);
        // Selection comes from the caller's conversion options and not from the JSON, since one
        // reply carries no more than the request asked for.
        EXPECT_EQ(model.selected, c.conversion.selected);
        EXPECT_TRUE(model.isExportable);
        EXPECT_EQ(model.category, u""_s);
        EXPECT_EQ(model.input, u""_s);
        EXPECT_EQ(model.output, u""_s);
    }
}

TEST(PTSLRepository, ATrackWithoutIdGetsAFreshOneOnEveryRead) {
    const Json ptslTrack = Json::parse(R"({"name":"Kick","type":"TT_Audio"})");
    const TrackModel first = trackModelFromPtsl(ptslTrack, {});
    const TrackModel second = trackModelFromPtsl(ptslTrack, {});
    // 36 characters is the length of a UUID written with hyphens and without braces. As the id is
    // new on each conversion, it can't be used to match the same track across two reads.
    EXPECT_EQ(first.id.size(), 36);
    EXPECT_NE(first.id, second.id);
}

// Name and type must be present, and the name must be text. An id may be missing, but one of the
// wrong type is refused rather than replaced by a fresh one.
TEST(PTSLRepository, TrackWithoutNameOrTypeIsRefused) {
    for (const char *text : {R"({"type":"TT_Audio"})", R"({"name":"Kick"})", R"({"name":3,"type":"TT_Audio"})",
                             R"({"name":"Kick","type":"TT_Audio","id":5})"}) {
        EXPECT_THROW(trackModelFromPtsl(Json::parse(text), {}), PtslFormatError) << text;
    }
}

TEST(PTSLRepository, LeavesOutInactiveAndHiddenTracks) {
    // A flag that is present hides the track unless it is the string "None"; even false and null
    // hide it. Missing flags, or attributes that are not an object at all, leave the track listed.
    const struct {
        const char *attributes;  // nullptr: no "track_attributes"
        bool listed;
    } cases[] = {
        {R"({"is_inactive":"None","is_hidden":"None"})", true},
        {nullptr, true},
        {R"("not an object")", true},
        {R"({})", true},
        {R"({"is_hidden":"Hidden"})", false},
        {R"({"is_inactive":"Inactive","is_hidden":"None"})", false},
        {R"({"is_hidden":false})", false},
        {R"({"is_inactive":null})", false},
    };
    Json list = Json::array();
    std::vector<QString> expected;
    int n = 0;
    for (const auto &c : cases) {
        // The number rises for hidden tracks too, so a name tells the row: T0 to T3 are expected
        // to remain and T4 to T7 to go.
        const std::string name = "T" + std::to_string(n++);
        Json t = {{"name", name}, {"type", "TT_Audio"}};
        if (c.attributes != nullptr) {
            t["track_attributes"] = Json::parse(c.attributes);
        }
        list.push_back(t);
        if (c.listed) {
            expected.push_back(QString::fromStdString(name));
        }
    }
    std::vector<QString> names;
    for (const TrackModel &model : trackModelsFromPtsl(Json{{"track_list", list}}, {})) {
        names.push_back(model.name);
    }
    EXPECT_EQ(names, expected);
    // A reply without track_list is a format error and must not pass for a session with no tracks.
    EXPECT_THROW(trackModelsFromPtsl(Json::object(), {}), PtslFormatError);
}

TEST(PTSLRepository, TrackListsOverPtsl) {
    test::PtslSim sim(sessionDocument());
    const auto repository = repositoryFor(sim);
    // Flattens each model to name|parent|selection, so one list comparison checks content and
    // order together.
    const auto names = [](const std::vector<TrackModel> &tracks) {
        QStringList result;
        for (const TrackModel &t : tracks) {
            result << t.name + u'|' + t.parent + u'|' + (t.selected ? u"selected"_s : u"-"_s);
        }
        return result;
    };
    // The same three tracks come back from both calls, yet here they count as unselected: the
    // selection mark follows the method called, not the state in the session.
    EXPECT_EQ(names(test::runTask(repository->getAllTracks())),
              (QStringList{u"Drums||-"_s, u"Kick|Drums|-"_s, u"Bass||-"_s}));
    EXPECT_EQ(names(test::runTask(repository->getSelectedTracks())),
              (QStringList{u"Drums||selected"_s, u"Kick|Drums|selected"_s, u"Bass||selected"_s}));
    // Kick is selected as well but sits inside Drums, so it is left out and only the top-level
    // tracks remain.
    EXPECT_EQ(names(test::runTask(repository->getIndivisualFoldersSelecet())),
              (QStringList{u"Drums||selected"_s, u"Bass||selected"_s}));
}

// One repository call in a uniform shape, so that tests can loop over them. The result of a read
// is thrown away, which is why return values need tests of their own.
struct Operation {
    const char *name;
    // The task keeps only a reference to the repository. A body must not touch it after its
    // co_await, because the closing test drops its own pointer while the call is still waiting.
    std::function<QCoro::Task<>(PTSLRepository &)> run;
    std::string command;  // the command whose failure the case provokes
};

// The order matters to EveryOperationRegistersFirstAndUsesThatSessionId, which runs the whole list
// against one sim: the memory location is created before it is selected and cleared, Bass is
// selected before it is renamed, and opening and closing sessions come last. A new operation
// belongs here to be covered by that test and by the closing test.
const std::vector<Operation> &operations() {
    static const std::vector<Operation> all = {
        {"getSelectedTracks", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.getSelectedTracks(); }, "GetTrackList"},
        {"getAllTracks", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.getAllTracks(); }, "GetTrackList"},
        {"getIndivisualFoldersSelecet", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.getIndivisualFoldersSelecet(); }, "GetTrackList"},
        {"selectTracksString", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.selectTracksString(u"Kick"_s); }, "SelectTracksByName"},
        {"selectTracksList", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.selectTracksList({u"Kick"_s, u"Bass"_s}); }, "SelectTracksByName"},
        {"selectAllClipsOnTrack", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.selectAllClipsOnTrack(u"Kick"_s); }, "SelectAllClipsOnTrack"},
        {"setOpenStateRoutingFolders", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.setOpenStateRoutingFolders(true); }, "SetTrackOpenState"},
        {"remaneTargetClips", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.remaneTargetClips(u"Kick"_s, u"Kick In"_s, false); }, "RenameTargetClip"},
        {"createMemoryLocation", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.createMemoryLocation(); }, "CreateMemoryLocation"},
        {"selectMemoryLocation", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.selectMemoryLocation(); }, "SelectMemoryLocation"},
        {"clearMemoryLocation", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.clearMemoryLocation(); }, "ClearMemoryLocation"},
        {"renameTargetTrack", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.renameTargetTrack(u"Bass"_s, u"Bass DI"_s); }, "RenameTargetTrack"},
        {"openSession", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.openSession(u"/Sessions/Other.ptx"_s); }, "OpenSession"},
        {"closeSession", [](PTSLRepository &r) -> QCoro::Task<> { co_await r.closeSession(); }, "CloseSession"},
    };
    return all;
}

// Throws on an unknown name, so a misspelt row in a test table fails loudly instead of being
// skipped. The reference stays valid because the table is static.
const Operation &operationNamed(const std::string &name) {
    for (const Operation &op : operations()) {
        if (op.name == name) {
            return op;
        }
    }
    throw std::logic_error("no operation " + name);
}

TEST(PTSLRepository, EveryOperationRegistersFirstAndUsesThatSessionId) {
    Json document = sessionDocument();
    document["memory_locations"] = Json::array();  // created, recalled and cleared in turn
    document["sessions"]["/Sessions/Other.ptx"] = Json::object();  // a session there to open
    test::PtslSim sim(document);
    const auto repository = repositoryFor(sim);
    // Index of the first request belonging to the current operation. The sim keeps one growing
    // list, so each round looks only at what was added since the last.
    std::size_t seen = 0;
    int registrations = 0;
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        test::runTask(op.run(*repository));
        const auto requests = sim.requests();
        // Demands at least two new requests, a registration and a command, which also keeps the
        // index below in range. On the first round seen is 0, so the size must be 2 or more.
        ASSERT_GT(requests.size(), seen + 1);
        EXPECT_EQ(requests[seen]["command"], "RegisterConnection");
        // The sim hands out sim-session-1, -2, ... in order of registration.
        const std::string id = "sim-session-" + std::to_string(++registrations);
        // Each operation has to use the id of its own registration: the first sends sim-session-1,
        // the second sim-session-2. An id cached from an earlier call would fail here.
        for (std::size_t i = seen + 1; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i]["session_id"], id);
        }
        seen = requests.size();
    }
}

TEST(PTSLRepository, EachOperationEitherPassesFailuresOnOrLogsThem) {
    enum Policy { reaches, logged };
    // Registration and command failures have separate columns because they can differ:
    // getSelectedTracks swallows a failed command but passes on a failed registration, while the
    // two selectTracks calls log both. An empty commandLog means the bare error text is expected
    // and nothing about it in the log.
    const struct {
        const char *operation;
        Policy registration;
        Policy command;
        QString commandLog;  // the line a swallowed command failure leaves, or the text of one passed on
    } cases[] = {
        {"getSelectedTracks", reaches, logged, u"Error getting selected tracks: "_s + fatalErrorText},
        {"getAllTracks", reaches, reaches, {}},
        {"getIndivisualFoldersSelecet", reaches, reaches, {}},
        {"selectTracksString", logged, logged, fatalErrorText},
        {"selectTracksList", logged, logged, fatalErrorText},
        {"openSession", reaches, reaches, u"Pro Tools refused to open the session: "_s + fatalErrorText},
        {"selectAllClipsOnTrack", reaches, logged, u"Error selecting all clips on track: "_s + fatalErrorText},
        {"setOpenStateRoutingFolders", reaches, logged, u"Error setting routing folder open state: "_s + fatalErrorText},
        {"remaneTargetClips", reaches, logged, u"Error renaming target clips: "_s + fatalErrorText},
        {"createMemoryLocation", reaches, reaches, {}},
        {"selectMemoryLocation", reaches, reaches, {}},
        {"clearMemoryLocation", reaches, reaches, {}},
        {"renameTargetTrack", reaches, reaches, {}},
        {"closeSession", reaches, reaches, {}},
    };
    for (const auto &c : cases) {
        const Operation &op = operationNamed(c.operation);
        for (const bool registrationFails : {true, false}) {
            SCOPED_TRACE(std::string(c.operation) + (registrationFails ? ": registration" : ": command"));
            // A new sim and repository for each combination keep one failure from affecting the
            // next.
            test::PtslSim sim(sessionDocument({failingRule(registrationFails ? "RegisterConnection" : op.command)}));
            const auto repository = repositoryFor(sim);
            test::LogCapture log;
            const Policy policy = registrationFails ? c.registration : c.command;
            if (policy == reaches) {
                try {
                    test::runTask(op.run(*repository));
                    ADD_FAILURE() << "the failure did not reach the caller";
                } catch (const PtslCommandError &error) {
                    // The prefix belongs to command failures only. For openSession a failed
                    // registration arrives as the bare error text, a failed command as "Pro Tools
                    // refused to open the session: " followed by it.
                    EXPECT_EQ(QString::fromUtf8(error.what()),
                              registrationFails || c.commandLog.isEmpty() ? fatalErrorText : c.commandLog);
                }
                if (c.commandLog.isEmpty()) {
                    EXPECT_TRUE(log.messages().filter(u"PT_HostIsBusy"_s).isEmpty());
                }
            } else {
                EXPECT_NO_THROW(test::runTask(op.run(*repository)));
                // Filtering on the error type ignores unrelated log lines, while comparing whole
                // lists still demands exactly one matching line, so logging the failure twice
                // fails too.
                EXPECT_EQ(log.messages().filter(u"PT_HostIsBusy"_s),
                          QStringList{registrationFails ? fatalErrorText : c.commandLog});
            }
        }
    }
}

TEST(PTSLRepository, ARefusedOpeningFailsWithProToolsReason) {
    // With a command_error_message in the error, that message alone follows the prefix; without
    // one, as in failingRule, the whole JSON text does.
    Json rule = {{"command", "OpenSession"},
                 {"error_json", R"({"errors":[{"command_error_type":"PT_UnknownError",)"
                                R"("command_error_message":"Session is read-only","is_warning":false}]})"}};
    test::PtslSim sim(sessionDocument({rule}));
    const auto repository = repositoryFor(sim);
    test::LogCapture log;
    try {
        test::runTask(repository->openSession(u"/Sessions/Other.ptx"_s));
        ADD_FAILURE() << "the refusal did not reach the caller";
    } catch (const PtslCommandError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), u"Pro Tools refused to open the session: Session is read-only"_s);
    }
}

TEST(PTSLRepository, SelectedTracksOfAFailingCommandAreAnEmptyList) {
    test::PtslSim sim(sessionDocument({failingRule("GetTrackList")}));
    const auto repository = repositoryFor(sim);
    test::LogCapture log;
    EXPECT_TRUE(test::runTask(repository->getSelectedTracks()).empty());
}

TEST(PTSLRepository, RegistrationIsBoundedAndItsTimeoutSaysSo) {
    // The sim takes the registration but never replies, so only the client's own limit can end the
    // call.
    test::PtslSim sim(sessionDocument({Json{{"command", "RegisterConnection"}, {"never_answer", true}}}));
    const auto repository = repositoryFor(sim, 100ms);
    // Each registration's limit passes once the sim holds it.
    const auto limitPassesAtRequest = [&](std::size_t count) {
        ASSERT_TRUE(test::spinUntil([&] { return sim.requests().size() == count; }));
        ptslClock().advance(100ms);
    };
    // A QCoro task starts running when it is created, so the registration is already on its way
    // before runTask waits for the result. Waiting first would block before the clock could be
    // advanced.
    auto reading = repository->getAllTracks();
    limitPassesAtRequest(1);
    try {
        test::runTask(std::move(reading));
        FAIL() << "no time-out";
    } catch (const TimeoutError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"timeout"_s));
    }
    // An opening that never got to Pro Tools is no opening: the caller hears of it.
    auto opening = repository->openSession(u"/Sessions/Other.ptx"_s);
    limitPassesAtRequest(2);
    EXPECT_THROW(test::runTask(std::move(opening)), TimeoutError);
    // Neither GetTrackList nor OpenSession may have been sent: without a registration there is no
    // session id to send them with.
    for (const Json &request : sim.requests()) {
        EXPECT_EQ(request["command"], "RegisterConnection");
    }
}

TEST(PTSLRepository, ProToolsNotRunningFailsEvenTheForgivingReads) {
    const auto repository = PTSLRepository::create(std::make_shared<PtslClient>(test::unusedLoopbackAddress(), ptslClock()));
    // getSelectedTracks turns a failed command into an empty list, but a failure to connect
    // already shows at registration and reaches the caller, so "not running" can't be mistaken for
    // "nothing selected".
    EXPECT_THROW(test::runTask(repository->getSelectedTracks()), PtslRpcError);
}

// Closed before the call, or while the call waits on Pro Tools: either way the caller learns
// that its repository went away, even from the operations that forgive every other failure, and
// the frame that held the last reference unwinds safely.
TEST(PTSLRepository, AClosedRepositoryEndsEveryOperationWithCancelledError) {
    for (const Operation &op : operations()) {
        for (const bool whileWaiting : {false, true}) {
            SCOPED_TRACE(std::string(op.name) + (whileWaiting ? ": closed while waiting" : ": closed before"));
            std::optional<test::PtslSim> sim;
            std::shared_ptr<PTSLRepository> repository;
            if (whileWaiting) {
                // Registration is answered as usual and only the operation's own command hangs,
                // which holds the call at the point where it is waiting on Pro Tools.
                sim.emplace(sessionDocument({Json{{"command", op.command}, {"never_answer", true}}}));
                repository = repositoryFor(*sim);
            } else {
                // No server listens at this address. An operation that tried to connect despite
                // the close would end in a connection error instead of CancelledError.
                repository = PTSLRepository::create(std::make_shared<PtslClient>(test::unusedLoopbackAddress(), ptslClock()));
                repository->close();
            }
            QCoro::Task<> running = op.run(*repository);
            if (whileWaiting) {
                // Closing must wait until the sim has received the command itself; closing sooner
                // would catch the call during registration and test a different moment.
                ASSERT_TRUE(test::spinUntil([&] {
                    const auto requests = sim->requests();
                    return !requests.empty() && requests.back()["command"] == op.command;
                }));
                repository->close();
                // Leaves the suspended operation holding the last reference, so the repository is
                // destroyed as that frame unwinds.
                repository.reset();
            }
            EXPECT_THROW(test::runTask(std::move(running)), CancelledError);
        }
    }
}

} // namespace
} // namespace kavrin
