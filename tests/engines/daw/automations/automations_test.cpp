/*
 * Tests the automations object a caller holds for the chosen DAW, from reading selected tracks to
 * bouncing a print, over a fake local server, a simulated PTSL and virtual time. Most tests start
 * a coroutine, bring it to a known wait and then check what comes out of it. Several destroy the
 * automations at that wait, since a task may outlive its owner and must then end with
 * CancelledError. Shared pointers to the channel or driver are taken before the reset, so that
 * their state can still be checked or their work started afterwards.
 */
#include "engines/daw/automations/automations_factory.h"
#include "engines/daw/logic/logic_automations.h"

#include "base/async/errors.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "platform/desktop_notifications.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The local server as far as the selected-track query goes.
class FakeLocalServer final : public LocalServerApi {
public:
    nlohmann::json answer;
    // Makes the next answers throw as an unreachable server would; it is read after the gate, so a
    // test can still set it while a request waits.
    bool fails = false;
    int gets = 0;
    // While it runs, each answer waits for it to fire.
    QTimer *gate = nullptr;

    // Counts the request, waits for the gate if one is running, then throws or answers. The count
    // goes up before the wait, so a held request is already included.
    QCoro::Task<HttpResponse> get(const QString &path) override {
        ++gets;
        // Read before the wait: the caller's text is a temporary.
        const bool known = path == u"/get_selected_tracks";
        // A single-shot timer turns inactive once it fires, so later requests pass straight
        // through.
        if (gate != nullptr && gate->isActive()) {
            co_await *gate;
        }
        if (fails || !known) {
            throw CompanionHttpError(u"local server unreachable"_s);
        }
        // The same JSON goes out twice, as body text and as the parsed value, so the two can't
        // disagree.
        co_return HttpResponse{200, QByteArray::fromStdString(answer.dump()), answer};
    }
    QCoro::Task<HttpResponse> post(const QString &, std::optional<nlohmann::json>, QueryParameters) override {
        // The co_return below is never reached, but it makes this function a coroutine: the
        // exception is kept in the task and appears when the task is awaited, not at the call.
        throw CompanionHttpError(u"not used"_s);
        co_return HttpResponse{};
    }
};

// Passes each short pause of a print as soon as it is asked for, while PTSL's limits (8 s and
// more) stay far off, until `reached` holds.
bool passPausesUntil(test::FakeClock &clock, const std::function<bool()> &reached) {
    // A delay due in under 5 s counts as a pause. A pending limit of 8 s doesn't, so it is never
    // advanced to on purpose.
    const auto pauseAsked = [&] {
        const auto next = clock.nextDueIn();
        return next && *next < std::chrono::seconds(5);
    };
    while (!reached()) {
        // Waking on either condition matters: the work may finish without asking for another
        // pause. When neither comes, false goes back and the caller's ASSERT fails instead of
        // hanging.
        if (!test::spinUntil([&] { return reached() || pauseAsked(); })) {
            return false;
        }
        // The event loop ran in between, so the goal may now hold with no delay pending, and
        // nextDueIn() would have no value to dereference.
        if (!reached()) {
            clock.advance(*clock.nextDueIn());
        }
    }
    return true;
}

// Holds the fakes behind one automations object. Tests declare it before the automations, so it is
// destroyed after them.
struct Services {
    // Virtual time: it moves only when a test advances it, so PTSL's limits pass only then.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    UnavailableDesktopNotifications notifications;

    // Tests that don't need PTSL take the default address; the bounce test passes the simulator's.
    ProToolsAutomations::Services proTools(const QString &address = test::unusedLoopbackAddress()) {
        return {clock, processes, notifications, address};
    }
};

TEST(ProToolsAutomations, ReadsTheSelectedTracksFromTheLocalServer) {
    Services services;
    auto server = std::make_unique<FakeLocalServer>();
    // Three rows for the fallbacks: a full colour is parsed, while "#" and null become the default
    // colour. Types 15 and 3 map to a routing folder and an aux, and the unknown 99 falls back to
    // audio. An id is given, null and absent in turn.
    server->answer = nlohmann::json::parse(R"({"tracks":[
        {"color":"#FF8800","type":15,"id":"t1","name":"Drums"},
        {"color":"#","type":3,"id":null,"name":"Verb"},
        {"color":null,"type":99,"name":"Vox"}]})");
    // Taken before the move, because the unique_ptr is empty afterwards; the reference stays
    // usable while the automations keep the server.
    FakeLocalServer &fake = *server;
    ProToolsAutomations automations(services.proTools(), std::move(server));

    const std::vector<TrackModel> first = test::runTask(automations.getSelectedTracks());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].color, 0xFF8800u);
    EXPECT_EQ(first[0].type, TrackType::routingFolder);
    EXPECT_EQ(first[0].id, u"t1"_s);
    EXPECT_EQ(first[1].color, ptslDefaultTrackColor);
    EXPECT_EQ(first[1].type, TrackType::aux);
    EXPECT_EQ(first[2].color, ptslDefaultTrackColor);
    EXPECT_EQ(first[2].type, TrackType::audio);
    for (const TrackModel &track : first) {
        EXPECT_TRUE(track.selected);
        EXPECT_TRUE(track.isExportable);
        EXPECT_TRUE(track.parent.isEmpty());
    }
    // Reading again also shows that nothing is cached: the server has been asked twice.
    const std::vector<TrackModel> second = test::runTask(automations.getSelectedTracks());
    EXPECT_NE(first[1].id, second[1].id) << "a track without an id gets a fresh one at each read";
    EXPECT_EQ(fake.gets, 2);

    fake.fails = true;
    EXPECT_THROW(test::runTask(automations.getSelectedTracks()), CompanionHttpError);
}

// Let go while the local server's answer is on its way: the read ends with CancelledError, and
// the local server client it was waiting on stays alive until then.
TEST(ProToolsAutomations, LettingGoWhileReadingTheSelectionEndsWithCancelledError) {
    Services services;
    QTimer gate;
    gate.setSingleShot(true);
    // An hour is far longer than the test runs, so the gate stays shut until it is restarted with
    // 0.
    gate.start(std::chrono::hours(1));
    auto server = std::make_unique<FakeLocalServer>();
    server->answer = nlohmann::json::parse(R"({"tracks":[]})");
    server->gate = &gate;
    auto automations = std::make_unique<ProToolsAutomations>(services.proTools(), std::move(server));
    // A QCoro task starts running when it is called, so the request is already held at the gate
    // when the automations go in the next step.
    QCoro::Task<std::vector<TrackModel>> reading = automations->getSelectedTracks();
    automations.reset();
    // Opened after the reset, so the answer arrives when its owner is already gone.
    gate.start(0);
    EXPECT_THROW(test::runTask(std::move(reading)), CancelledError);
}

TEST(ProToolsAutomations, RejectsAnswersOfAnotherShape) {
    // One wrong type per answer: the top level is a list, the tracks are an object, then type is
    // text and name, color and id are numbers. A wrong type is a Failure, unlike the unknown type
    // number 99 above, which has a fallback.
    for (const char *answer : {R"([])", R"({"tracks":{}})", R"({"tracks":[{"type":"2","name":"A"}]})",
                               R"({"tracks":[{"type":2,"name":7}]})", R"({"tracks":[{"type":2,"name":"A","color":1}]})",
                               R"({"tracks":[{"type":2,"name":"A","id":5}]})"}) {
        EXPECT_THROW(selectedTracksFromLocalServer(nlohmann::json::parse(answer)), Failure) << answer;
    }
}

TEST(ProToolsAutomations, BouncesThroughItsOwnChannelAndClosesIt) {
    Services services;
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", "/tmp/Song.ptx"}};
    test::PtslSim sim(document);
    auto automations = std::make_unique<ProToolsAutomations>(services.proTools(sim.address()),
                                                             std::make_unique<FakeLocalServer>());
    // This extra reference keeps the channel object alive past the automations, so isClosed() can
    // still be asked at the end. It shows that the channel is closed explicitly and not merely
    // released.
    const std::shared_ptr<PtslClient> channel = automations->channel();
    PrintModel::Args args;
    args.name = u"Print 1"_s;
    args.selected = true;
    // Stopped at the first check: the session is read, nothing is bounced.
    CancellationSource stop;
    // Cancelled before the bounce begins, so the result doesn't depend on timing.
    stop.cancel();
    auto bouncing = automations->bounceMix(PrintJob::of(*ExportDataModel::create(), *PrintModel::create(args)), stop.token());
    ASSERT_TRUE(passPausesUntil(services.clock, [&] { return bouncing.isReady(); }));
    // A stop through the caller's token is a normal end: an exception here would fail the test.
    // Letting the automations go ends in CancelledError instead.
    test::runTask(std::move(bouncing));
    bool exported = false;
    bool readSelection = false;
    // The selection request proves that the bounce got as far as reading the session; without it,
    // the missing ExportMix would prove nothing.
    for (const Json &request : sim.requests()) {
        exported |= request["command"] == "ExportMix";
        readSelection |= request["command"] == "GetTimelineSelection";
    }
    EXPECT_TRUE(readSelection);
    EXPECT_FALSE(exported);
    EXPECT_FALSE(channel->isClosed());
    automations.reset();
    EXPECT_TRUE(channel->isClosed());
}

// Plays osascript for a real-time bounce: the bounce window counts down, and each poll is held
// until the test opens the gate, like a script still running when the app lets go.
class HeldOsascript final : public ProcessRunner {
public:
    int polls = 0;

    HeldOsascript() {
        gate_.setSingleShot(true);
        gate_.start(std::chrono::hours(1));
    }
    // Restarts the timer with 0, which resumes a waiting poll at the next turn of the event loop
    // and leaves later polls unheld.
    void open() { gate_.start(0); }

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest) override {
        // Counted before the wait, so a test can tell that a poll has started while it is still
        // held.
        ++polls;
        if (gate_.isActive()) {
            co_await gate_;
        }
        ProcessResult result;
        // The marker and the remaining time come on stderr, where the app's scripts report, and
        // say that the bounce is still running.
        result.stdErr = u"@@@BOUNCING@@@ Bouncing Time Remaining 1:30"_s;
        co_return result;
    }

private:
    QTimer gate_;
};

// The caller lets its automations go while their print waits: the print ends with
// CancelledError at that wait and unwinds without touching what went away.
TEST(ProToolsAutomations, LettingGoOfARunningPrintEndsItWithCancelledError) {
    // Two different waits, one per method: an online print is held by the osascript gate, an
    // offline one by a simulator that never answers ExportMix.
    const struct {
        const char *name;
        Method method;
        std::vector<Json> script;
    } cases[] = {
        {"waiting on the bounce window's poll", Method::online, {}},
        {"waiting on Pro Tools' answer to ExportMix", Method::offline,
         {{{"command", "ExportMix"}, {"never_answer", true}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        HeldOsascript osascript;
        UnavailableDesktopNotifications notifications;
        QTemporaryDir temp;
        Json document = Json::object();
        document["session"] = {{"name", "Song"}, {"path", (temp.path() + u"/Song.ptx"_s).toStdString()}};
        document["tracks"] = Json::array({test::simTrack("Kick")});
        document["script"] = c.script;
        test::PtslSim sim(document);
        auto automations = std::make_unique<ProToolsAutomations>(
            ProToolsAutomations::Services{clock, osascript, notifications, sim.address()},
            std::make_unique<FakeLocalServer>());
        auto settings = ExportDataModel::create();
        settings->location = LocationModel{true, {}};
        settings->routeOutput = RouteOutput{u"Main"_s, u"out"_s};
        settings->method = c.method;
        PrintModel::Args args;
        args.name = u"Print 1"_s;
        args.selected = true;
        TrackModel::Args kick;
        kick.name = u"Kick"_s;
        kick.selected = true;
        args.tracks.emplace_back(kick);

        QCoro::Task<PrintResult> print = automations->bounceMix(PrintJob::of(*settings, *PrintModel::create(args)), {});
        // Seeing ExportMix is enough for the offline case, which waits on its answer. The online
        // case goes on to poll the window, so it must also have started a poll, or the reset would
        // hit an earlier wait.
        ASSERT_TRUE(passPausesUntil(clock, [&] {
            for (const Json &request : sim.requests()) {
                if (request["command"] == "ExportMix") {
                    return c.method == Method::offline || osascript.polls > 0;
                }
            }
            return false;
        }));
        const std::shared_ptr<PtslClient> channel = automations->channel();
        // Counted before the reset, so a request sent while the print unwinds would show up as a
        // difference.
        const std::size_t sent = sim.requests().size();
        automations.reset();
        // The online case needs the held script to finish before the print can resume; offline,
        // nothing waits at this gate.
        osascript.open();
        EXPECT_THROW(test::runTask(std::move(print)), CancelledError);
        EXPECT_TRUE(channel->isClosed());
        EXPECT_EQ(sim.requests().size(), sent) << "nothing is sent once the automations are gone";
    }
}

TEST(AutomationsProvider, PicksTheAutomationsOfTheCurrentDaw) {
    Services services;
    // The factory gets a function and not a server, because each Pro Tools automations object
    // takes ownership of its own.
    const AutomationsFactory factory(services.proTools(), [] { return std::make_unique<FakeLocalServer>(); });
    const struct {
        Daw currentDaw;
        bool logic;
    } cases[] = {{Daw::protools, false}, {Daw::logicpro, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(enumName(c.currentDaw).toStdString());
        ProviderContainer container(std::make_shared<MemoryPreferences>());
        container.read(utilityStatesProvider)->currentDaw = c.currentDaw;
        // Both results are held at once, so different addresses really mean two objects and not
        // one address used again.
        const auto first = automationsProvider.read(container, factory);
        const auto second = automationsProvider.read(container, factory);
        EXPECT_EQ(dynamic_cast<LogicAutomations *>(first.get()) != nullptr, c.logic);
        EXPECT_EQ(dynamic_cast<ProToolsAutomations *>(first.get()) != nullptr, !c.logic);
        EXPECT_NE(first.get(), second.get()) << "every read builds a new object";
    }
}

// Every Logic object of one factory shares the one lookup of Logic's process name.
TEST(AutomationsFactory, LogicObjectsShareTheFactorysProcessName) {
    Services services;
    const AutomationsFactory factory(services.proTools(), [] { return std::make_unique<FakeLocalServer>(); });
    const auto first = factory.getAutomations(Daw::logicpro);
    const auto second = factory.getAutomations(Daw::logicpro);
    const auto *one = dynamic_cast<LogicAutomations *>(first.get());
    const auto *two = dynamic_cast<LogicAutomations *>(second.get());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Separate drivers with the same processName pointer: the objects share the looked-up name but
    // not their running work.
    EXPECT_NE(one->driver(), two->driver());
    EXPECT_EQ(one->driver()->services().processName, factory.logicProcessName());
    EXPECT_EQ(two->driver()->services().processName, factory.logicProcessName());
}

// Logic Pro's selection through the handle; letting the handle go ends a read still waiting.
TEST(LogicAutomations, ReadsTheSelectionAndLetsGoOfRunningWork) {
    Services services;
    services.processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s});
    // The scripted answer lists two tracks, of which only the one marked true is selected. Its id
    // is "2", its place in the list counted from 1 with unselected tracks included.
    services.processes.onContaining(u"osascript"_s, u"-- kavrin:selectedTracks"_s).result.stdErr =
        u"@@TRACKS@@\n@@TRACK@@false|Kick\n@@TRACK@@true|Snare\n"_s;
    services.processes.onContaining(u"osascript"_s, u"-- kavrin:tracksArea"_s).result.stdErr = u"@@TRACKS@@\n"_s;
    services.processes.on(u"osascript"_s);
    const AutomationsFactory factory(services.proTools(), [] { return std::make_unique<FakeLocalServer>(); });
    auto automations = factory.getAutomations(Daw::logicpro);
    const std::vector<TrackModel> selected = test::runTask(automations->getSelectedTracks());
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].name, u"Snare"_s);
    EXPECT_EQ(selected[0].id, u"2"_s);

    // Keeps the driver alive beyond the handle, so a read can be started on it directly and
    // outlast the automations.
    const std::shared_ptr<LogicDriver> driver = dynamic_cast<LogicAutomations &>(*automations).driver();
    auto reading = driver->getAllTracks();
    // Waits until the read has asked for a delay, which puts it at a known point; the reset then
    // happens during that delay, and the advance below wakes it to find its owner gone.
    ASSERT_TRUE(test::spinUntil([&] { return services.clock.nextDueIn().has_value(); }));
    automations.reset();
    services.clock.advance(std::chrono::seconds(1));
    EXPECT_THROW(test::runTask(std::move(reading)), CancelledError);
}

} // namespace
} // namespace kavrin
