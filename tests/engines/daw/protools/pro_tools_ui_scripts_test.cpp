/*
 * Runs the Pro Tools UI scripts against a simulated PTSL host and fake process runners and checks
 * which steps run, in what order, and where a failure ends up. In the strip silence tests a shared
 * UiTrace gathers the steps: the runner and the scripted server append their own events, and PTSL
 * requests are pulled in from the simulator just before each append. The expected order is the
 * window script, then set_strip, then select, clips and strip for each track. Later tests cover
 * single scripts: their limits, their quoting, their golden text and the way they reach osascript.
 */
#include "engines/daw/protools/pro_tools_ui_scripts.h"

#include "base/async/errors.h"
#include "engines/repositories/companion_http.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/ptsl_repository.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "golden.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "models/import/instrument.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "standin_http_server.h"
#include "standin_processes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// One ordered record of what a strip did across PTSL, osascript and the local server.
struct UiTrace {
    // Held by reference, so the simulator has to be declared before the trace and outlive it.
    const test::PtslSim &sim;
    // Index of the first simulator request not yet turned into an event; it only grows, so a
    // request is recorded once however often the trace is flushed.
    std::size_t seen = 0;
    QStringList events;

    // The simulator keeps its own request list, so order across sources exists only if this runs
    // before another source appends. Without the flush in the runner, "script strip" would land
    // ahead of the "select Kick" and "clips Kick" that preceded it. Commands other than the two
    // handled here are counted as seen but leave no event.
    void flushPtsl() {
        const auto requests = sim.requests();
        for (; seen < requests.size(); ++seen) {
            const std::string command = requests[seen]["command"];
            // The body is JSON text inside the JSON request, hence the second parse. Exceptions
            // are switched off, so a body that isn't JSON gives a discarded value, which does no
            // harm for commands whose body isn't read.
            const Json body = Json::parse(requests[seen]["body"].get<std::string>(), nullptr, false);
            if (command == "SelectTracksByName") {
                // Selecting the clips selects their track first; one selection is one step here.
                const QString select = u"select "_s + QString::fromStdString(body["track_names"][0].get<std::string>());
                // Only the latest event is compared. A track stripped twice still shows two
                // selects, because its clips and strip events lie between them.
                if (events.isEmpty() || events.last() != select) {
                    events << select;
                }
            } else if (command == "SelectAllClipsOnTrack") {
                events << u"clips "_s + QString::fromStdString(body["track_name"].get<std::string>());
            }
        }
    }
    // Flushes once more, since PTSL requests sent after the last script or server call have
    // nothing else to pull them in.
    QStringList all() {
        flushPtsl();
        return events;
    }
};

class UiTracingRunner final : public ProcessRunner {
public:
    explicit UiTracingRunner(UiTrace &trace) : trace_(trace) {
        // One rule answers any osascript call whose text carries the "-- kavrin:" marker, so a
        // strip run needs no rule per script.
        fake.onContaining(u"osascript"_s, u"-- kavrin:"_s);
    }
    // The script name is read from the arguments before the request is moved into the fake; after
    // the move they could be empty.
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        trace_.flushPtsl();
        trace_.events << u"script "_s + test::scriptNameOf(request.args);
        co_return co_await fake.run(std::move(request));
    }
    test::FakeProcessRunner fake;

private:
    UiTrace &trace_;
};

// A local server whose first `failures` calls fail as a 501 answer does.
class ScriptedLocalServer final : public LocalServerApi {
public:
    // The first `failures` calls answer `status`.
    ScriptedLocalServer(UiTrace &trace, int failures, int status = 503)
        : trace_(trace), failures_(failures), status_(status) {}
    // The path is recorded before the failure is thrown, so failed attempts count as requests in
    // the trace. With failures 1 the first call throws and the second answers 200 with an empty
    // object, as does any later one, the counter then being zero or below.
    QCoro::Task<HttpResponse> get(const QString &path) override {
        trace_.flushPtsl();
        trace_.events << u"get "_s + path;
        if (failures_-- > 0) {
            throw CompanionHttpError(badResponseText(status_), status_);
        }
        co_return HttpResponse{200, {}, Json::object()};
    }
    // Strip silence is expected to use GET alone, so a POST fails the test. The co_return after
    // the throw is what makes this a coroutine: the error then travels in the task instead of
    // leaving the call itself.
    QCoro::Task<HttpResponse> post(const QString &, std::optional<nlohmann::json>, QueryParameters) override {
        throw StateError(u"not used"_s);
        co_return HttpResponse{};
    }

private:
    UiTrace &trace_;
    int failures_;
    int status_;
};

// One clock for the PTSL clients of the strip tests, static so that it outlives each client
// holding it. It is in manual mode and isn't advanced here, so these clients don't depend on real
// time passing.
test::FakeClock &ptslClock() {
    static test::FakeClock clock(test::FakeClock::Mode::manual);
    return clock;
}

// Tracks keep the order they are given in, which is the session order that the strip tests rely
// on.
Json uiSession(std::vector<Json> tracks) {
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}};
    document["tracks"] = std::move(tracks);
    return document;
}

// Sets the name alone, since these tests match imported instruments to session tracks by name.
// Duplicates in the list stay duplicates.
std::vector<std::shared_ptr<Instrument>> imported(const QStringList &names) {
    std::vector<std::shared_ptr<Instrument>> tracks;
    for (const QString &name : names) {
        Instrument::Args args;
        args.name = name;
        tracks.push_back(Instrument::create(std::move(args)));
    }
    return tracks;
}

const StripSilenceSettings settings{-48, 100, 5, 10};
// The same four values as in settings, in the same order, as the server sees them: x1 is -48 and
// x4 is 10. Change both together.
const QString setStrip = u"get /set_strip?x1=-48&x2=100&x3=5&x4=10"_s;

// Member order matters, as members are built top to bottom: the trace refers to the simulator, the
// runner to the trace, and the scripts take the runner and the clock.
struct StripFixture {
    test::PtslSim sim{uiSession({test::simTrack("Kick"), test::simTrack("Snare"), test::simTrack("Bass")})};
    UiTrace trace{sim, 0, {}};
    UiTracingRunner processes{trace};
    test::FakeClock clock;
    std::shared_ptr<ProToolsUiScripts> scripts = ProToolsUiScripts::create(processes, clock, u"/x/Kavrin"_s);
    std::shared_ptr<PTSLRepository> repository =
        PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock()));
};

TEST(ProToolsUiScripts, StripsEveryImportedTrackOfASessionNameInSessionOrder) {
    // Kick comes first in the session, so it is stripped first although Snare was imported first,
    // and twice because it was imported twice. Vox isn't in the session and Bass wasn't imported,
    // so neither is touched. In the second case "kick" doesn't match "Kick", as case counts.
    const struct {
        const char *name;
        QStringList imported;
        QStringList stripped; // each: select, clips, strip script
    } cases[] = {
        {"session order, duplicates both", {u"Snare"_s, u"Kick"_s, u"Vox"_s, u"Kick"_s}, {u"Kick"_s, u"Kick"_s, u"Snare"_s}},
        {"no name in the session", {u"Vox"_s, u"kick"_s}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture f;
        auto localServer = std::make_shared<ScriptedLocalServer>(f.trace, 0);
        test::runTask(f.scripts->stripSilence(imported(c.imported), f.repository, localServer, settings));

        // The window script and set_strip come first even when no track matches, so the second
        // case still expects these two events.
        QStringList expected{u"script strip silence window"_s, setStrip};
        for (const QString &name : c.stripped) {
            expected << u"select "_s + name << u"clips "_s + name << u"script strip"_s;
        }
        EXPECT_EQ(f.trace.all(), expected);
        EXPECT_TRUE(f.clock.delays().empty());
    }
}

// A failure that may pass is tried once more 10 s later; a 501 (no such endpoint here) can't pass,
// so it is logged once and the run goes on at once.
TEST(ProToolsUiScripts, SetStripIsRetriedOnceTenSecondsLaterUnlessItCannotSucceed) {
    // The requests column counts set_strip calls, not failures. In the last row two failures are
    // prepared but one request is expected, which shows that a 501 stops the run before a second
    // try.
    const struct {
        int failures;
        int status;
        int requests;
        bool strips;
        std::vector<std::chrono::milliseconds> delays;
        QStringList log;
    } cases[] = {
        {1, 503, 2, true, {10s}, {u"set_strip failed, retrying in 10s: Bad response: 503"_s}},
        {2, 503, 2, false, {10s},
         {u"set_strip failed, retrying in 10s: Bad response: 503"_s,
          u"set_strip failed again, strip silence skipped: Bad response: 503"_s}},
        {2, 501, 1, false, {}, {u"set_strip is not available here, strip silence skipped: Bad response: 501"_s}},
    };
    for (const auto &c : cases) {
        // Joins both numbers into one label: status 503 with 1 failure reads 5031.
        SCOPED_TRACE(c.status * 10 + c.failures);
        StripFixture f;
        test::LogCapture log;
        auto localServer = std::make_shared<ScriptedLocalServer>(f.trace, c.failures, c.status);
        EXPECT_NO_THROW(test::runTask(f.scripts->stripSilence(imported({u"Kick"_s}), f.repository, localServer, settings)));

        QStringList expected{u"script strip silence window"_s};
        for (int i = 0; i < c.requests; ++i) {
            expected << setStrip;
        }
        // When set_strip doesn't get through, no track may be selected or stripped, as the window
        // would still hold other values.
        if (c.strips) {
            expected << u"select Kick"_s << u"clips Kick"_s << u"script strip"_s;
        }
        EXPECT_EQ(f.trace.all(), expected);
        EXPECT_EQ(f.clock.delays(), c.delays);
        // Other log lines are filtered out, but the rest is compared as a whole list, so a message
        // logged twice fails the test.
        EXPECT_EQ(log.messages().filter(u"set_strip"_s), c.log);
    }
}

TEST(ProToolsUiScripts, ATrackReadFailureReachesTheCaller) {
    StripFixture f;
    test::FakeClock clock(test::FakeClock::Mode::manual);
    // Nothing listens at this address, and the repository is given 50 ms. The 1 s advance below
    // takes the manual clock well past that without a real wait.
    auto repository = PTSLRepository::create(std::make_shared<PtslClient>(test::unusedLoopbackAddress(), clock), 50ms);
    auto localServer = std::make_shared<ScriptedLocalServer>(f.trace, 0);
    // The task is started before the clock moves and awaited afterwards, so the failure is
    // collected by runTask rather than thrown here.
    auto running = f.scripts->stripSilence(imported({u"Kick"_s}), repository, localServer, settings);
    clock.advance(1s);
    EXPECT_THROW(test::runTask(std::move(running)), Failure);
    // No script ran at all: the tracks are read before the strip silence window is opened, so a
    // failed read leaves Pro Tools' UI alone.
    EXPECT_TRUE(f.processes.fake.calls().empty());
}

// The local server of this machine can't enter values into Pro Tools' window and says so with a
// 501: no second try, no wait.
TEST(ProToolsUiScriptsWithLocalServer, ANotImplementedSetStripIsNeitherRetriedNorWaitedFor) {
    StripFixture f;
    test::LocalServerChild server;
    test::FakeClock httpClock;
    test::LogCapture log;
    auto localServer = std::make_shared<LocalServerRepository>(server.address(), httpClock);

    test::runTask(f.scripts->stripSilence(imported({u"Kick"_s}), f.repository, localServer, settings));

    // The real repository doesn't write to the trace, so the set_strip request is missing here;
    // the log line below is the evidence that it was sent and refused.
    EXPECT_EQ(f.trace.all(), QStringList{u"script strip silence window"_s});
    EXPECT_TRUE(f.clock.delays().empty());
    EXPECT_TRUE(log.contains(u"set_strip is not available here, strip silence skipped: Bad response: 501"_s));
    EXPECT_TRUE(log.messages().filter(u"retrying"_s).isEmpty());
}

TEST(ProToolsUiScriptsWithLocalServer, AnAcceptedSetStripCarriesTheFourSettingsAndStrips) {
    StripFixture f;
    // Declared ahead of the server whose handler fills it, so it outlives the handler. It is read
    // after the run, which had to wait for that answer.
    std::vector<std::string> queries;
    test::StandinHttpServer server([&](test::StandinHttpServer &, httplib::Server &routes) {
        routes.Get("/set_strip", [&](const httplib::Request &request, httplib::Response &response) {
            queries.push_back(request.get_param_value("x1") + " " + request.get_param_value("x2") + " " +
                              request.get_param_value("x3") + " " + request.get_param_value("x4"));
            response.set_content("{}", "application/json");
        });
    });
    test::FakeClock httpClock;
    auto localServer = std::make_shared<LocalServerRepository>(server.baseUrl(), httpClock);

    test::runTask(f.scripts->stripSilence(imported({u"Bass"_s}), f.repository, localServer, settings));

    EXPECT_EQ(queries, std::vector<std::string>{"-48 100 5 10"});
    EXPECT_EQ(f.trace.all(), (QStringList{u"script strip silence window"_s, u"select Bass"_s, u"clips Bass"_s,
                                          u"script strip"_s}));
    EXPECT_TRUE(f.clock.delays().empty());
}

TEST(ProToolsUiScripts, ExteralStripSilenceStripsTheSelectedTracksWithoutTheLocalServer) {
    // The third argument marks a track as selected: Kick and Bass are, Snare isn't. The expected
    // steps skip Snare and contain no set_strip, so the window's current values are used.
    test::PtslSim sim(uiSession({test::simTrack("Kick", "TT_Audio", true), test::simTrack("Snare"),
                               test::simTrack("Bass", "TT_Audio", true)}));
    UiTrace trace{sim, 0, {}};
    UiTracingRunner processes(trace);
    test::FakeClock clock;
    auto scripts = ProToolsUiScripts::create(processes, clock, u"/x/Kavrin"_s);
    test::runTask(scripts->exteralStripSilence(
        PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock()))));
    EXPECT_EQ(trace.all(), (QStringList{u"script strip silence window"_s, u"select Kick"_s, u"clips Kick"_s,
                                        u"script strip"_s, u"select Bass"_s, u"clips Bass"_s, u"script strip"_s}));
}

TEST(ProToolsUiScripts, FocusZeltaActivatesTheExecutableFileNameTwiceBoundedAtThirtySeconds) {
    test::FakeProcessRunner processes;
    processes.onContaining(u"osascript"_s, u"-- kavrin: focus"_s);
    test::FakeClock clock;
    test::LogCapture log;
    // The name comes from the last part of the path, not from the bundle: Kavrin "Beta", not
    // Zelta. Its quotes test the escaping, since a bare quote would end the AppleScript string
    // early.
    auto scripts = ProToolsUiScripts::create(processes, clock, u"/Applications/Zelta.app/Contents/MacOS/Kavrin \"Beta\""_s);
    test::runTask(scripts->focusZelta());

    ASSERT_EQ(processes.calls().size(), 1u);
    const ProcessRequest &request = processes.calls()[0];
    EXPECT_EQ(request.limit, std::chrono::milliseconds(30s));
    EXPECT_EQ(request.limitKind, LimitKind::Kill);
    // Argument 0 is -e and argument 1 the script text. In it the quotes around Beta carry
    // backslashes, while the log line checked below shows the name unescaped.
    EXPECT_EQ(request.args.value(1).count(u"tell application \"Kavrin \\\"Beta\\\"\" to activate"_s), 2);
    EXPECT_TRUE(log.contains(u"Kavrin \"Beta\""_s));
}

TEST(ProToolsUiScripts, AFailedOsascriptStartReachesTheCallerExceptFromFocusZelta) {
    const struct {
        const char *name;
        std::function<QCoro::Task<>(ProToolsUiScripts &)> call;
    } cases[] = {
        {"focusZelta", [](ProToolsUiScripts &s) { return s.focusZelta(); }},
        {"newSession", [](ProToolsUiScripts &s) { return s.newSession(); }},
        {"closeSession", [](ProToolsUiScripts &s) { return s.closeSession(); }},
        {"closeStripSilence", [](ProToolsUiScripts &s) { return s.closeStripSilence(); }},
        {"tracksToWindow", [](ProToolsUiScripts &s) { return s.tracksToWindow(); }},
        {"setTrackHeight", [](ProToolsUiScripts &s) { return s.setTrackHeight(2); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeProcessRunner processes;
        // Matches osascript whatever the script says, and fails before a process exists, which is
        // a different path from a script that exits with an error.
        processes.on(u"osascript"_s).startFailure = u"No such file or directory"_s;
        test::FakeClock clock;
        auto scripts = ProToolsUiScripts::create(processes, clock, u"/x/Kavrin"_s);
        // This flag decides two expectations: focusZelta swallows the failure and has a limit, the
        // other five throw and have none.
        const bool focus = std::string(c.name) == "focusZelta";
        if (focus) {
            EXPECT_NO_THROW(test::runTask(c.call(*scripts)));
        } else {
            EXPECT_THROW(test::runTask(c.call(*scripts)), Failure);
        }
        ASSERT_EQ(processes.calls().size(), 1u);
        // Only bringing the app forward is bounded.
        EXPECT_EQ(processes.calls()[0].limit.has_value(), focus);
    }
}

TEST(ProToolsUiScripts, ClosingStripSilenceNeverPressesStrip) {
    // The quotes are part of the search: "Strip" in quotes doesn't occur inside "Strip Silence",
    // so the window name can't trigger a false match.
    EXPECT_FALSE(closeStripSilenceScript().contains(u"\"Strip\""_s));
    EXPECT_TRUE(stripScript().contains(u"click button \"Strip\" of window \"Strip Silence\""_s));
}

TEST(ProToolsUiScripts, ScriptsMatchTheirGoldenFiles) {
    test::expectMatchesGolden(trackHeightScript(3), u"pro_tools_track_height_3.applescript"_s);
    test::expectMatchesGolden(stripScript(), u"pro_tools_strip.applescript"_s);
    test::expectMatchesGolden(focusZeltaScript(u"Kavrin"_s), u"focus_zelta.applescript"_s);
}

// Against the osascript stand-in with the healthy Pro Tools rules.
TEST(ProToolsUiScriptsWithStandIn, EveryScriptRunsAsOneOsascriptCallAndNamesItself) {
    test::FakeTools tools;
    std::ifstream rules(KAVRIN_STANDIN_RULES_DIR "/pro-tools.json");
    tools.setRules(nlohmann::json::parse(rules));
    test::StandInProcesses processes(tools.processEnvironment());
    test::FakeClock clock;
    auto scripts = ProToolsUiScripts::create(processes, clock, u"/x/Kavrin"_s);

    test::runTask(scripts->focusZelta());
    test::runTask(scripts->newSession());
    test::runTask(scripts->closeSession());
    test::runTask(scripts->closeStripSilence());
    test::runTask(scripts->tracksToWindow());
    test::runTask(scripts->setTrackHeight(0));

    QStringList names;
    for (const auto &call : tools.calls()) {
        EXPECT_EQ(call.tool, u"osascript"_s);
        ASSERT_EQ(call.args.size(), 2);
        EXPECT_EQ(call.args[0], u"-e"_s);
        names << test::scriptNameOf(call.args);
    }
    EXPECT_EQ(names, (QStringList{u"focus"_s, u"new session"_s, u"close session"_s, u"close strip silence"_s,
                                  u"tracks to window"_s, u"track height"_s}));
    // Height 0 was the last call, so its script is at the back. The height goes into the loop
    // count unchanged, and a loop of 0 passes does nothing.
    EXPECT_TRUE(tools.calls().back().args[1].contains(u"repeat 0 times"_s));
}

} // namespace
} // namespace kavrin
