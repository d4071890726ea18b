/*
 * Runs the Pro Tools automations and their factory against in-process fakes: a canned local server
 * answers the selected-track query, a PTSL simulator records the requests of a bounce, and a
 * hand-advanced clock lets the flow's pauses pass. Each test drives the code to its end, then
 * checks the results or what the fakes have counted and recorded. Services comes first in the
 * tests that use it, so its fakes are destroyed after the automations built on them.
 */
#include "core/daw/automations/automations_factory.h"

#include "core/async/errors.h"
#include "core/models/export/export_data_model.h"
#include "core/models/export/print_model.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "platform/desktop_notifications.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The local server as far as the selected-track query goes.
class FakeLocalServer final : public LocalServerApi {
public:
    // Goes into the response twice, as dumped text and as the JSON value, so the two agree.
    nlohmann::json answer;
    bool fails = false;
    int gets = 0;

    QCoro::Task<HttpResponse> get(const QString &path) override {
        // Counted before the failure check, so refused calls count too.
        ++gets;
        // A wrong path fails like a dead server, so a changed query can't pass unnoticed.
        if (fails || path != u"/get_selected_tracks") {
            throw CompanionHttpError(u"local server unreachable"_s);
        }
        co_return HttpResponse{200, QByteArray::fromStdString(answer.dump()), answer};
    }
    QCoro::Task<HttpResponse> post(const QString &, std::optional<nlohmann::json>, QueryParameters) override {
        throw CompanionHttpError(u"not used"_s);
        // Never reached, but it makes this a coroutine: the throw above is then kept in the task
        // and surfaces where it is awaited, not at the call.
        co_return HttpResponse{};
    }
};

struct Services {
    // Virtual time: it moves only when a test advances it, so PTSL's limits pass only then.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    UnavailableDesktopNotifications notifications;

    ProToolsAutomations::Services proTools(const QString &address = test::unusedLoopbackAddress()) {
        return {clock, processes, notifications, address};
    }
};

TEST(ProToolsAutomations, ReadsTheSelectedTracksFromTheLocalServer) {
    Services services;
    auto server = std::make_unique<FakeLocalServer>();
    // One complete track, then two with gaps: a colour without digits and a null id, then a null
    // colour, an unknown type and no id at all.
    server->answer = nlohmann::json::parse(R"({"tracks":[
        {"color":"#FF8800","type":15,"id":"t1","name":"Drums"},
        {"color":"#","type":3,"id":null,"name":"Verb"},
        {"color":null,"type":99,"name":"Vox"}]})");
    // Moving the unique_ptr leaves the object where it is, so this reference holds for as long as
    // the automations live.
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
    // Type 99 is not a known one and falls back to audio.
    EXPECT_EQ(first[2].type, TrackType::audio);
    // The answer has no fields for these three; the conversion sets them.
    for (const TrackModel &track : first) {
        EXPECT_TRUE(track.selected);
        EXPECT_TRUE(track.isExportable);
        EXPECT_TRUE(track.parent.isEmpty());
    }
    const std::vector<TrackModel> second = test::runTask(automations.getSelectedTracks());
    EXPECT_NE(first[1].id, second[1].id) << "a track without an id gets a fresh one at each read";
    // Two reads, two requests: nothing is cached.
    EXPECT_EQ(fake.gets, 2);

    fake.fails = true;
    EXPECT_THROW(test::runTask(automations.getSelectedTracks()), CompanionHttpError);
}

TEST(ProToolsAutomations, RejectsAnswersOfAnotherShape) {
    // Wrong kinds of value are refused, though the test above shows that a null colour or id is
    // accepted.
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
    // Held by pointer so that the test can destroy it and still look at the channel.
    auto automations = std::make_unique<ProToolsAutomations>(services.proTools(sim.address()),
                                                             std::make_unique<FakeLocalServer>());
    // This share keeps the client alive after the automations are gone, so isClosed can still be
    // asked.
    const std::shared_ptr<PtslClient> channel = automations->channel();
    PrintModel::Args args;
    args.name = u"Print 1"_s;
    args.selected = true;
    // Cancelled at the first check: the session is read, nothing is bounced.
    auto bouncing = automations->bounceMix(ExportDataModel::create(), PrintModel::create(args), [] { return true; });
    // Each short pause of the flow passes once it is asked for; PTSL's limits (30 s) stay far off.
    const auto pauseAsked = [&] {
        // The five-second bound tells a pause from a limit: 1 s due gets advanced, 30 s due means
        // the flow is waiting for a reply and the clock must stand still.
        const auto next = services.clock.nextDueIn();
        return next && *next < std::chrono::seconds(5);
    };
    while (!bouncing.isReady()) {
        // Waits for the end or the next pause; if neither comes, the assertion ends the test
        // instead of looping forever.
        ASSERT_TRUE(test::spinUntil([&] { return bouncing.isReady() || pauseAsked(); }));
        // Asked again because the wait may have ended with the task done and no timer pending,
        // when nextDueIn has nothing to dereference.
        if (pauseAsked()) {
            services.clock.advance(*services.clock.nextDueIn());
        }
    }
    // The task is already done; this rethrows an error it ended with.
    test::runTask(std::move(bouncing));
    bool exported = false;
    bool readSelection = false;
    for (const Json &request : sim.requests()) {
        exported |= request["command"] == "ExportMix";
        readSelection |= request["command"] == "GetTimelineSelection";
    }
    // Proves the flow got as far as the session, so the missing export comes from the cancel and
    // not from an early stop.
    EXPECT_TRUE(readSelection);
    EXPECT_FALSE(exported);
    // The end of a bounce leaves the channel open; destroying the automations closes it.
    EXPECT_FALSE(channel->isClosed());
    automations.reset();
    EXPECT_TRUE(channel->isClosed());
}

TEST(AutomationsProvider, PicksTheAutomationsOfTheCurrentDaw) {
    Services services;
    // Takes a maker and not a server, since each automations object owns its own.
    const AutomationsFactory factory(services.proTools(), [] { return std::make_unique<FakeLocalServer>(); });
    // An empty or unknown name gets the Pro Tools automations; only Logic Pro is refused.
    const struct {
        QString currentDaw;
        bool logic;
    } cases[] = {{u"Pro Tools"_s, false}, {u""_s, false}, {u"Ableton"_s, false}, {u"Logic Pro"_s, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.currentDaw.toStdString());
        ProviderContainer container(std::make_shared<MemoryPreferences>());
        container.read(utilityStatesProvider)->currentDaw = c.currentDaw;
        if (c.logic) {
            // Written out because the message is checked as well as the type; another exception
            // type would escape and fail the test.
            try {
                automationsProvider.read(container, factory);
                ADD_FAILURE() << "Logic Pro must not answer as if it could print";
            } catch (const StateError &error) {
                EXPECT_EQ(error.message(), QString::fromLatin1(logicAutomationsMissingText));
            }
            continue;
        }
        const auto first = automationsProvider.read(container, factory);
        const auto second = automationsProvider.read(container, factory);
        EXPECT_NE(dynamic_cast<ProToolsAutomations *>(first.get()), nullptr);
        // Both objects are alive here, so a reused address can't make them look the same.
        EXPECT_NE(first.get(), second.get()) << "every read builds a new object";
    }
    EXPECT_THROW(factory.getAutomations(DAW::logic), StateError);
}

} // namespace
} // namespace kavrin
