#include "engines/daw/protools/pro_tools_routing.h"

#include "base/async/errors.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "models/route_output.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "fake_process_runner.h"
#include "golden.h"
#include "log_capture.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "short_waits_clock.h"
#include "standin_http_server.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// A local server that records each input request and answers it with the status scripted for
// its path, or for its key on "/key_press" (200 once a script runs out).
class InputServer {
public:
    InputServer()
        : server_([this](test::StandinHttpServer &, httplib::Server &routes) {
              for (const char *path : {"/click_with_modifiers", "/multiple_key_press", "/key_press", "/type_text"}) {
                  routes.Post(path, [this](const httplib::Request &request, httplib::Response &response) {
                      answer(request, response);
                  });
              }
          }) {}

    // Replaces whatever was left of an earlier script for the same path or key.
    void script(const std::string &pathOrKey, std::deque<int> statuses) {
        const std::lock_guard lock(mutex_);
        statuses_[pathOrKey] = std::move(statuses);
    }
    // "post <path> <body>" for each request since the last take.
    QStringList take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(received_, {});
    }
    QString baseUrl() const { return server_.baseUrl(); }

private:
    // Runs on the server's side while the test thread may call script or take, so the shared
    // members are touched under the mutex.
    void answer(const httplib::Request &request, httplib::Response &response) {
        // Parsing with exceptions off turns a malformed body into a discarded value instead of
        // throwing in the handler. This JSON type sorts object keys when dumped, which is why the
        // expected requests list their fields alphabetically, such as modifiers, x, y.
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        const std::lock_guard lock(mutex_);
        received_ << u"post "_s + QString::fromStdString(request.path + " " + body.dump());
        std::string key = request.path;
        // Keys are told apart here so that a test can make "enter" fail while "return" or "down"
        // on the same path still answers 200.
        if (request.path == "/key_press" && body.contains("key")) {
            key = body["key"].get<std::string>();
        }
        int status = 200;
        if (auto found = statuses_.find(key); found != statuses_.end() && !found->second.empty()) {
            status = found->second.front();
            found->second.pop_front();
        }
        response.status = status;
        response.set_content(R"({"status": "ok"})", "application/json");
    }

    std::mutex mutex_;
    std::map<std::string, std::deque<int>> statuses_;
    QStringList received_;
    // Declared last, so it is built after the mutex, the scripts and the record its handlers use,
    // and is destroyed before them.
    test::StandinHttpServer server_;
};

// One ordered record across osascript, the local server, PTSL and the clock.
struct Trace {
    InputServer *server = nullptr;
    const test::PtslSim *sim = nullptr;
    // How many of the simulator's requests have been looked at. The simulator hands back its whole
    // history each time, so without this index entries would be repeated.
    std::size_t ptslSeen = 0;
    QStringList events;

    // Adds the server's requests before the PTSL ones. The order between these two sources is
    // therefore known only when a script or a wait lies between them, as each of those triggers a
    // flush.
    void flush() {
        events << server->take();
        const auto requests = sim->requests();
        for (; ptslSeen < requests.size(); ++ptslSeen) {
            const std::string command = requests[ptslSeen]["command"];
            // Other PTSL commands are left out, so the expected records name just the selection
            // and the track list.
            if (command == "SelectTracksByName" || command == "GetTrackList") {
                events << u"ptsl "_s + QString::fromStdString(command);
            }
        }
    }
    // Flushes once more, because requests sent after the last script or wait have not been
    // collected yet.
    QStringList all() {
        flush();
        return events;
    }
};

class RoutingTracingRunner final : public ProcessRunner {
public:
    explicit RoutingTracingRunner(Trace &trace) : trace_(trace) {}
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // Has to come before the script's own entry; otherwise requests sent earlier would be
        // listed after it.
        trace_.flush();
        trace_.events << u"script "_s + test::scriptNameOf(request.args);
        limits.push_back(request.limit);
        kinds.push_back(request.limitKind);
        // The script text is the second argument, after the "-e" switch.
        scripts.push_back(request.args.value(1));
        // The catch-all rule for "-- kavrin: " has to be added last: rules are matched in the
        // order they were added, and it would otherwise take the scripts that need a particular
        // answer. It lets the remaining scripts succeed with no output.
        if (!defaultsAdded_) {
            defaultsAdded_ = true;
            fake.onContaining(u"osascript"_s, u"-- kavrin: frontmost app"_s).result.stdErr = u"Pro Tools\n"_s;
            fake.onContaining(u"osascript"_s, u"-- kavrin: routing button position"_s).result.stdErr = u"812, 344\n"_s;
            // One entry, enough for a single track on Bus 1; a test that routes two tracks needs
            // its own answer. The literal is split after the separator because B is a hex digit
            // and would be read as part of the \x escape.
            fake.onContaining(u"osascript"_s, u"-- kavrin: routing check"_s).result.stdErr = u"\x1f" u"Bus 1\n"_s;
            fake.onContaining(u"osascript"_s, u"-- kavrin: "_s);
        }
        co_return co_await fake.run(std::move(request));
    }
    // Rules added before the first run come before the healthy defaults.
    test::FakeProcessRunner fake;
    std::vector<std::optional<std::chrono::milliseconds>> limits;
    std::vector<LimitKind> kinds;
    QStringList scripts;

private:
    Trace &trace_;
    bool defaultsAdded_ = false;
};

// Builds the document the PTSL simulator starts from: one track for each name, in the given order.
// The optional script holds prepared replies to commands, such as a gRPC error for the selection.
Json session(const std::vector<std::string> &names, Json script = Json::array()) {
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}};
    document["tracks"] = Json::array();
    for (const std::string &name : names) {
        document["tracks"].push_back(test::simTrack(name));
    }
    document["script"] = std::move(script);
    return document;
}

struct RoutingFixture {
    // The trace gets its pointers in the constructor body, so nothing may flush it while the
    // members are still being built.
    explicit RoutingFixture(Json sessionDocument = session({"Kick", "Snare", "Bass"}))
        : sim(std::move(sessionDocument)) {
        trace.server = &server;
        trace.sim = &sim;
    }

    InputServer server;
    test::PtslSim sim;
    Trace trace;
    RoutingTracingRunner processes{trace};
    // The routing's own waits; the clients' time limits never fall due.
    test::ShortWaitsClock clock{3s, [this](std::chrono::milliseconds wait) {
                                    // Flushing first places the request that led to this wait
                                    // ahead of the wait itself.
                                    trace.flush();
                                    trace.events << u"wait %1"_s.arg(wait.count());
                                }};
    // Last member, so it is destroyed before the server, simulator, runner and clock it works
    // with.
    std::shared_ptr<ProToolsRouting> routing =
        ProToolsRouting::create({processes, clock, sim.address(), server.baseUrl()});

    // Adds a rule for one script; it does not replace an earlier one. With times set, the rule
    // answers that many runs and then the next matching rule takes over, so two calls can describe
    // a change halfway through. Call it before the first run, or the defaults come first.
    void answer(const QString &script, const QString &stdErr, int exitCode = 0, std::optional<int> times = {}) {
        auto &rule = processes.fake.onContaining(u"osascript"_s, u"-- kavrin: "_s + script);
        rule.result = {exitCode, {}, stdErr};
        rule.times = times;
    }
    RouteResult setRoute(const QString &route, const QStringList &tracks) {
        return test::runTask(routing->setRoute(route, tracks));
    }
    // Matches from the start of each entry, so "post /key_press" does not pick up "post
    // /multiple_key_press".
    QStringList events(const QString &prefix) {
        QStringList found;
        for (const QString &event : trace.all()) {
            if (event.startsWith(prefix)) {
                found << event;
            }
        }
        return found;
    }
};

const QString frontmost = u"script frontmost app"_s;

// Pins the full sequence of one successful attempt. Each click, key press and typed text comes
// directly after a frontmost check, so input is sent only once Pro Tools has been seen in front.
// Ten Up presses bring the menu to its top entry, which is no output; one Down steps past it
// before Enter. The routing check at the end decides whether the attempt counts.
TEST(ProToolsRouting, OneAttemptRunsItsScriptsRequestsAndWaitsInOrder) {
    RoutingFixture f;
    // Two tracks are routed, so the check has to report two entries; the default answer has one
    // and would make the attempt fail.
    f.answer(u"routing check"_s, u"\x1f" u"Bus 1\x1f" u"Bus 1\n"_s);
    test::LogCapture log;

    EXPECT_EQ(f.setRoute(u"Bus 1"_s, {u"Kick"_s, u"Snare"_s}), (RouteResult{true, u"Route set successfully"_s}));

    EXPECT_EQ(f.trace.all(), (QStringList{
                                 u"script disable index view"_s,
                                 u"script scroll to track"_s,
                                 u"script routing button position"_s,
                                 u"ptsl SelectTracksByName"_s,
                                 u"ptsl GetTrackList"_s,
                                 frontmost,
                                 u"post /click_with_modifiers {\"modifiers\":[\"shift\",\"alt\"],\"x\":812,\"y\":344}"_s,
                                 u"wait 800"_s,
                                 frontmost,
                                 u"post /multiple_key_press {\"count\":10,\"key\":\"up\"}"_s,
                                 u"wait 100"_s,
                                 frontmost,
                                 u"post /key_press {\"key\":\"down\"}"_s,
                                 u"wait 100"_s,
                                 frontmost,
                                 u"post /key_press {\"key\":\"enter\"}"_s,
                                 u"wait 800"_s,
                                 frontmost,
                                 u"post /type_text {\"delay\":0.03,\"exact\":true,\"text\":\"Bus 1\"}"_s,
                                 u"wait 200"_s,
                                 u"script route selection"_s,
                                 u"wait 200"_s,
                                 u"script routing check"_s,
                             }));
    // The same limit holds for every script of the attempt, and reaching it just ends the waiting.
    for (std::size_t i = 0; i < f.processes.limits.size(); ++i) {
        EXPECT_EQ(f.processes.limits[i], std::optional<std::chrono::milliseconds>(30s)) << i;
        EXPECT_EQ(f.processes.kinds[i], LimitKind::StopWaiting) << i;
    }
    const QString check = f.processes.scripts.last();
    EXPECT_TRUE(check.contains(u"{\"Kick\", \"Snare\"}"_s)) << "every routed track is read back";
    EXPECT_TRUE(f.processes.scripts[1].contains(u"\"Kick\""_s)) << "the view scrolls to the first track";
    for (const QString &line : {u"Step 1: Disabling index view..."_s, u"Step 2: Navigating to track: Kick"_s,
                                u"Found routing button position: [812, 344] on attempt 1"_s,
                                u"Successfully selected tracks using PTSL API: [Kick, Snare]"_s,
                                u"Step 5: Setting routing to: Bus 1"_s, u"Successfully sent key: enter"_s,
                                u"Routing output: Bus 1"_s, u"Routing set successfully to \"Bus 1\" on attempt 1"_s}) {
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    }
}

// The number of entries has to equal the number of tracks, and each entry has to equal the route,
// case included. "Bus 10" therefore doesn't pass for "Bus 1", and a correct answer from a script
// with exit code 1 doesn't count either.
TEST(ProToolsRouting, TheCheckPassesOnlyWhenEveryRoutedTrackShowsTheRouteExactly) {
    const struct {
        const char *name;
        QString answer;
        int exitCode;
        bool routed;
    } cases[] = {
        {"both tracks on the route", u"\x1f" u"Bus 1\x1f" u"Bus 1\n"_s, 0, true},
        {"the second track elsewhere", u"\x1f" u"Bus 1\x1f" u"Out 1-2\n"_s, 0, false},
        {"only one track read", u"\x1f" u"Bus 1\n"_s, 0, false},
        {"another case", u"\x1f" u"bus 1\x1f" u"bus 1\n"_s, 0, false},
        {"a longer name", u"\x1f" u"Bus 10\x1f" u"Bus 10\n"_s, 0, false},
        {"the script failed", u"\x1f" u"Bus 1\x1f" u"Bus 1\n"_s, 1, false},
        {"no entries", u"Bus 1\n"_s, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RoutingFixture f;
        f.answer(u"routing check"_s, c.answer, c.exitCode);

        const RouteResult result = f.setRoute(u"Bus 1"_s, {u"Kick"_s, u"Snare"_s});

        // One click is sent in each attempt, so the number of clicks is the number of attempts.
        const qsizetype clicks = f.events(u"post /click_with_modifiers"_s).size();
        if (c.routed) {
            EXPECT_EQ(result, (RouteResult{true, u"Route set successfully"_s}));
            EXPECT_EQ(clicks, 1);
        } else {
            EXPECT_EQ(result, (RouteResult{false, u"Failed to set route: Failed to set routing to \"Bus 1\" after 5 attempts"_s}));
            EXPECT_EQ(clicks, 5);
            EXPECT_EQ(f.events(u"wait 400"_s).size(), 4) << "a pause between attempts, none after the last";
        }
    }
}

// Blanks and line breaks around the whole answer are dropped, then exactly two integers are
// expected around a comma and one blank. "812,  344" fails because of its second blank, "+812,
// 344" because of the plus sign, and 99999999999 because it exceeds a 32-bit integer, whose
// largest value is 2147483647.
TEST(ProToolsRouting, APositionIsExactlyTwoIntegersSplitAtCommaBlank) {
    const struct {
        QString answer;
        std::optional<ButtonPosition> position;
    } cases[] = {
        {u"812, 344\n"_s, ButtonPosition{812, 344}},
        {u"  -20, 7 \n"_s, ButtonPosition{-20, 7}},
        {u"812,344"_s, std::nullopt},
        {u"812, 344, 1"_s, std::nullopt},
        {u"812.5, 344"_s, std::nullopt},
        {u"x, 344"_s, std::nullopt},
        {u"812, "_s, std::nullopt},
        {u"+812, 344"_s, std::nullopt},
        {u"812,  344"_s, std::nullopt},
        {u"99999999999, 1"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseButtonPosition(c.answer), c.position) << c.answer.toStdString();
    }
}

// An answer that can't be parsed is treated like a missing button. After five reads the I/O view
// is switched on once and five more reads follow. If those fail too, the route fails at once,
// without going through the five routing attempts.
TEST(ProToolsRouting, UnreadablePositionsRetrySwitchTheIoColumnOnOnceThenFailWithoutAClick) {
    RoutingFixture f;
    f.answer(u"routing button position"_s, u"812,344\n"_s);
    test::LogCapture log;

    EXPECT_EQ(f.setRoute(u"Bus 1"_s, {u"Kick"_s}),
              (RouteResult{false, u"Failed to set route: Could not get routing button position"_s}));

    const QStringList ioSteps = f.events(u"script io view"_s);
    EXPECT_EQ(ioSteps.size(), 1);
    EXPECT_EQ(f.events(u"script routing button position"_s).size(), 10);
    EXPECT_EQ(f.events(u"post "_s), QStringList{});
    // Five reads have four pauses between them and none after the last, so the two rounds give
    // eight waits.
    EXPECT_EQ(f.events(u"wait "_s), (QStringList{u"wait 500"_s, u"wait 1000"_s, u"wait 2000"_s, u"wait 3000"_s,
                                                 u"wait 500"_s, u"wait 1000"_s, u"wait 2000"_s, u"wait 3000"_s}));
    EXPECT_TRUE(log.contains(u"Error parsing coordinates on attempt 1: "_s));
    EXPECT_TRUE(log.contains(u"Step 3a: Showing I/O view and retrying..."_s));
    EXPECT_TRUE(log.contains(u"Could not get routing button position after 5 attempts"_s));
}

TEST(ProToolsRouting, AHiddenIoColumnIsSwitchedOnAndThePositionAskedAgain) {
    RoutingFixture f;
    // Fails the first five reads and is then used up, so the sixth read gets the default position
    // 812, 344.
    f.answer(u"routing button position"_s, u"Could not find routing button for track: Kick"_s, 1, 5);

    EXPECT_TRUE(f.setRoute(u"Bus 1"_s, {u"Kick"_s}).success);

    QStringList steps;
    for (const QString &event : f.trace.all()) {
        if (event == u"script io view"_s || event == u"script routing button position"_s) {
            // Cuts off the seven characters of "script ".
            steps << event.mid(7);
        }
    }
    EXPECT_EQ(steps, (QStringList{u"routing button position"_s, u"routing button position"_s,
                                  u"routing button position"_s, u"routing button position"_s,
                                  u"routing button position"_s, u"io view"_s, u"routing button position"_s}));
    EXPECT_EQ(f.events(u"post /click_with_modifiers"_s).size(), 1);
}

// The index view is a convenience: after five failures the route goes on with a warning. Scrolling
// is required, so five failures there end the route before any input is sent.
TEST(ProToolsRouting, UiStepsRetryWithGrowingPausesAndOnlyScrollingEndsTheRoute) {
    const struct {
        QString script;
        bool timesOut;
        bool fails;
        QString logLine;
    } cases[] = {
        {u"disable index view"_s, false, false, u"Warning: Could not disable index view after 5 attempts"_s},
        {u"disable index view"_s, true, false, u"Attempt 5 error: "_s},
        {u"scroll to track"_s, false, true, u"Attempt 5 failed: no dialog"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        RoutingFixture f(session({"Kick \"A\"", "Snare"}));
        // No times limit is set, so the rule fails all five tries of the step. The fixture's
        // remaining scripts keep their healthy answers.
        auto &rule = f.processes.fake.onContaining(u"osascript"_s, u"-- kavrin: "_s + c.script);
        rule.result = {1, {}, u"no dialog"_s};
        // Selects the second way to fail: the script runs past its limit, and the step logs an
        // error instead of a failed attempt.
        rule.outlivesLimit = c.timesOut;
        test::LogCapture log;

        const RouteResult result = f.setRoute(u"Bus 1"_s, {u"Kick \"A\""_s});

        EXPECT_EQ(f.events(u"script "_s + c.script).size(), 5);
        EXPECT_TRUE(log.contains(c.logLine));
        // The last of the growing pauses, waited before the fifth try.
        EXPECT_TRUE(log.contains(u"Waiting 3000ms before retry..."_s));
        if (c.fails) {
            // The message carries the track name as it is, with its inner quotes unescaped, unlike
            // the scripts.
            EXPECT_EQ(result, (RouteResult{false, u"Failed to set route: Failed to navigate to track \"Kick \"A\"\" after 5 attempts"_s}));
            EXPECT_EQ(f.events(u"post "_s), QStringList{});
        } else {
            EXPECT_TRUE(result.success) << "the view steps only warn";
        }
    }
}

// The variants go in the order enter, return, line feed, carriage return, and the first 200 ends
// the search. A 500 is tried three times before the next variant, so three 500s on "enter" give
// enter, enter, enter, return. A 201 counts as a failure too but moves on after one try.
TEST(ProToolsRouting, EnterTriesEachVariantThroughItsOwnRetries) {
    const struct {
        const char *name;
        std::map<std::string, std::deque<int>> statuses;
        QStringList keys;
        std::optional<QString> logLine;
    } cases[] = {
        {"enter answers", {}, {u"enter"_s}, u"Successfully sent key: enter"_s},
        {"enter fails three times, return answers",
         {{"enter", {500, 500, 500}}},
         {u"enter"_s, u"enter"_s, u"enter"_s, u"return"_s},
         u"Failed to send enter: Bad response: 500"_s},
        {"a 201 is no success and is not retried",
         {{"enter", {201}}, {"return", {201}}},
         {u"enter"_s, u"return"_s, u"\n"_s},
         u"Failed to send return: HTTP key press request failed with status: 201"_s},
        {"only the carriage return answers",
         {{"enter", {500, 500, 500}}, {"return", {500, 500, 500}}, {"\n", {500, 500, 500}}},
         {u"enter"_s, u"enter"_s, u"enter"_s, u"return"_s, u"return"_s, u"return"_s, u"\n"_s, u"\n"_s, u"\n"_s, u"\r"_s},
         u"Failed to send return: Bad response: 500"_s},
        {"none answers",
         {{"enter", {500, 500, 500}}, {"return", {500, 500, 500}}, {"\n", {500, 500, 500}}, {"\r", {500, 500, 500}}},
         {u"enter"_s, u"enter"_s, u"enter"_s, u"return"_s, u"return"_s, u"return"_s, u"\n"_s, u"\n"_s, u"\n"_s,
          u"\r"_s, u"\r"_s, u"\r"_s},
         u"Error setting to no output: Failed to send key press: All enter key variations failed"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RoutingFixture f;
        for (const auto &[key, statuses] : c.statuses) {
            f.server.script(key, statuses);
        }
        test::LogCapture log;

        // Setting no output presses Enter but never Down, so the /key_press requests recorded here
        // are the Enter variants and nothing else.
        test::runTask(f.routing->setNoOutput(u"Kick"_s));

        QStringList keys;
        for (const QString &event : f.events(u"post /key_press"_s)) {
            // Parsing the body turns the escaped control characters back into real ones, so they
            // compare equal to the expected keys.
            keys << QString::fromStdString(
                nlohmann::json::parse(event.mid(u"post /key_press "_s.size()).toStdString())["key"].get<std::string>());
        }
        EXPECT_EQ(keys, c.keys);
        // The line is read without checking that it is there, so a new case has to supply one.
        EXPECT_TRUE(log.contains(*c.logLine));
        EXPECT_EQ(f.events(u"post /click_with_modifiers"_s),
                  QStringList{u"post /click_with_modifiers {\"modifiers\":[],\"x\":812,\"y\":344}"_s})
            << "no output is the top entry, chosen for this one track";
    }
}

TEST(ProToolsRouting, ARequestIsTriedThreeTimesThenFailsTheAttempt) {
    RoutingFixture f;
    // Fifteen failures cover three tries in each of five attempts. With one fewer the last try
    // would get the default 200 and the route would succeed.
    f.server.script("/type_text", {503, 503, 503, 503, 503, 503, 503, 503, 503, 503, 503, 503, 503, 503, 503});
    test::LogCapture log;

    const RouteResult result = f.setRoute(u"Bus 1"_s, {u"Kick"_s});

    EXPECT_FALSE(result.success);
    EXPECT_EQ(f.events(u"post /type_text"_s).size(), 15) << "three tries in each of five attempts";
    EXPECT_TRUE(log.contains(u"HTTP request failed (attempt 1), retrying in 500ms: Bad response: 503"_s));
    EXPECT_TRUE(log.contains(u"HTTP request failed (attempt 2), retrying in 1000ms: Bad response: 503"_s));
    EXPECT_TRUE(log.contains(u"HTTP type text request failed: Bad response: 503"_s));
    EXPECT_TRUE(log.contains(u"Attempt 1 error: Failed to type text: Bad response: 503"_s));
    EXPECT_EQ(f.events(u"script route selection"_s), QStringList{}) << "a failed step ends the attempt";
}

// Lets a test poll for the end of a task. The flag is set only when the task finishes without an
// exception, and it has to outlive the coroutine, which holds a reference to it.
QCoro::Task<> thenMark(QCoro::Task<> task, bool &done) {
    co_await std::move(task);
    done = true;
}

// Holds the first click without an answer and moves a manual clock by hand, so the 45 second limit
// is tested without waiting for it.
TEST(ProToolsRouting, ALocalServerRequestWithoutAnAnswerIsGivenUpAfter45Seconds) {
    test::PtslSim sim(session({"Kick"}));
    std::mutex mutex;
    std::condition_variable releasedSignal;
    bool released = false;
    std::atomic<int> requests{0};
    test::StandinHttpServer server([&](test::StandinHttpServer &, httplib::Server &routes) {
        routes.Post(R"(/.*)", [&](const httplib::Request &, httplib::Response &response) {
            // The counter is compared before it goes up, so the first request is the one held and
            // the retry is answered immediately.
            if (requests++ == 0) {
                std::unique_lock lock(mutex);
                releasedSignal.wait(lock, [&] { return released; });
                return;
            }
            response.set_content("{}", "application/json");
        });
    });
    // Lets the held handler go before the server stops.
    const auto release = qScopeGuard([&] {
        {
            // Setting the flag under the mutex keeps the handler from seeing it as false and then
            // missing the notification.
            const std::lock_guard lock(mutex);
            released = true;
        }
        releasedSignal.notify_all();
    });
    test::FakeProcessRunner processes;
    processes.onContaining(u"osascript"_s, u"-- kavrin: frontmost app"_s).result.stdErr = u"Pro Tools\n"_s;
    processes.onContaining(u"osascript"_s, u"-- kavrin: routing button position"_s).result.stdErr = u"812, 344\n"_s;
    processes.onContaining(u"osascript"_s, u"-- kavrin: "_s);
    // In manual mode time moves only through advance, so no limit can fall due by itself while the
    // click is held.
    test::FakeClock clock(test::FakeClock::Mode::manual);
    const auto routing = ProToolsRouting::create({processes, clock, sim.address(), server.baseUrl()});
    test::LogCapture log;

    bool done = false;
    QCoro::Task<> running = thenMark(routing->setNoOutput(u"Kick"_s), done);
    ASSERT_TRUE(test::spinUntil([&] { return std::count(clock.delays().begin(), clock.delays().end(), 45s) == 1; }))
        << "the click was sent and its answer is awaited";
    EXPECT_EQ(std::count(clock.delays().begin(), clock.delays().end(), 15s), 1) << "the connect bound";

    // At 44 seconds the limit must still be pending with one second left; the next second makes 45
    // and it expires.
    clock.advance(44s);
    EXPECT_EQ(clock.nextDueIn(), std::optional<std::chrono::milliseconds>(1s));
    clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] {
        return log.contains(u"HTTP request failed (attempt 1), retrying in 500ms: Receive timeout"_s);
    }));

    // The retry and the rest of the step run on the routing's own short waits.
    ASSERT_TRUE(test::spinUntil([&] {
        // Moves time only for waits due within a second, such as the 500 ms before the retry.
        // Jumping to a longer one would let the time limits of the later requests expire although
        // they are being answered.
        if (const auto next = clock.nextDueIn(); next && *next <= 1s) {
            clock.advance(*next);
        }
        return done;
    }));
    EXPECT_EQ(requests, 4) << "the held click, its retry, Up ten times, Enter";
    // setNoOutput swallows its errors, so finishing proves nothing; the missing log line shows
    // that the step succeeded.
    EXPECT_FALSE(log.contains(u"Error setting to no output"_s));
}

// Three forms of a name are in play. Scripts get it with quotes and backslashes escaped. The typed
// text loses characters such as ü and line breaks, so "Büs 1" is typed as "Bs 1" and "Bus\r\n3" as
// "Bus3". The check still compares with the full route name, so a track that shows "Bs 1" fails
// for the route "Büs 1".
TEST(ProToolsRouting, NamesAreEscapedInEveryScriptAndTypedAsTheyAre) {
    const struct {
        QString route;
        QString typed;
        QString checkAnswer;
        bool routed;
    } cases[] = {
        {u"Bus \"x\""_s, u"Bus \"x\""_s, u"\x1f" u"Bus \"x\"\n"_s, true},
        {u"Büs 1"_s, u"Bs 1"_s, u"\x1f" u"Büs 1\n"_s, true},
        {u"Büs 1"_s, u"Bs 1"_s, u"\x1f" u"Bs 1\n"_s, false},
        {u"Bus\r\n3"_s, u"Bus3"_s, u"\x1f" u"Bus\r\n3\n"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route.toStdString());
        RoutingFixture f(session({"Kick \"A\"\\B", "Snare"}));
        f.answer(u"routing check"_s, c.checkAnswer);

        EXPECT_EQ(f.setRoute(c.route, {u"Kick \"A\"\\B"_s}).success, c.routed);

        const QString escapedTrack = u"\"Kick \\\"A\\\"\\\\B\""_s;
        for (const QString &script : f.processes.scripts) {
            // scriptNameOf takes a whole argument list, so the "-e" switch is put back in front of
            // the recorded text.
            const QString name = test::scriptNameOf({u"-e"_s, script});
            if (name == u"scroll to track"_s || name == u"routing button position"_s || name == u"routing check"_s) {
                EXPECT_TRUE(script.contains(escapedTrack)) << name.toStdString();
                // In the escaped form a backslash stands between the blank and the quote, so this
                // text can be found only if the name went in unescaped.
                EXPECT_FALSE(script.contains(u"Kick \"A"_s)) << name.toStdString();
            }
            if (name == u"route selection"_s) {
                // The selection script looks for the text that was typed, not for the route's full
                // name.
                EXPECT_TRUE(script.contains(appleScriptString(c.typed))) << script.toStdString();
                EXPECT_FALSE(script.contains(u"ü"_s));
            }
        }
        const QStringList typed = f.events(u"post /type_text"_s);
        // Asserted because first() below needs at least one entry. A case that fails its check
        // types once in each attempt, and the first one is compared.
        ASSERT_FALSE(typed.isEmpty());
        const auto body = nlohmann::json::parse(typed.first().mid(u"post /type_text "_s.size()).toStdString());
        EXPECT_EQ(QString::fromStdString(body["text"].get<std::string>()), c.typed);
    }
}

// Routing acts on the selected tracks, so a selection that is refused or incomplete has to stop
// before the click. One case lets the PTSL command itself fail; the other asks for a track the
// session doesn't have. Not even the frontmost check is reached.
TEST(ProToolsRouting, AFailedSelectionFailsTheRouteBeforeAnyClick) {
    const struct {
        const char *name;
        Json script;
        QStringList tracks;
    } cases[] = {
        {"the selection command fails",
         Json::array({{{"command", "SelectTracksByName"}, {"grpc_status", {{"code", 14}, {"message", "down"}}}}}),
         {u"Kick"_s, u"Snare"_s}},
        {"a name that isn't in the session", Json::array(), {u"Kick"_s, u"Ghost"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RoutingFixture f(session({"Kick", "Snare", "Bass"}, c.script));

        const RouteResult result = f.setRoute(u"Bus 1"_s, c.tracks);

        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.message.startsWith(u"Failed to set route: Could not select the tracks to route: "_s))
            << result.message.toStdString();
        EXPECT_EQ(f.events(u"post "_s), QStringList{});
        EXPECT_EQ(f.events(frontmost), QStringList{});
    }
}

// Losing the front is reported as an exception, not as a failed RouteResult, and skips both the
// retries of a step and the further attempts. The scripts signal it with the @@@NOTFRONT@@@ marker
// in their error output, which sets it apart from an ordinary failure that would be retried.
TEST(ProToolsRouting, ProToolsOutOfFrontStopsBeforeAnyClickOrKey) {
    const struct {
        const char *name;
        std::function<void(RoutingFixture &)> arrange;
        int requestsSent;
    } cases[] = {
        {"another app in front from the start",
         [](RoutingFixture &f) { f.answer(u"frontmost app"_s, u"Finder\n"_s); }, 0},
        {"another app in front before the typing",
         [](RoutingFixture &f) {
             // Four good answers let the click, Up, Down and Enter through. The fifth check,
             // before the typing, sees another app, so four requests were sent.
             f.answer(u"frontmost app"_s, u"Pro Tools\n"_s, 0, 4);
             f.answer(u"frontmost app"_s, u"Mail\n"_s);
         },
         4},
        {"another app in front while the view scrolls to the track",
         [](RoutingFixture &f) {
             f.answer(u"scroll to track"_s, u"execution error: @@@NOTFRONT@@@ (-2700)\n"_s, 1);
         },
         0},
        {"another app in front inside the route selection",
         [](RoutingFixture &f) {
             // The typing has already happened when this script runs, which makes five requests.
             f.answer(u"route selection"_s, u"execution error: @@@NOTFRONT@@@ (-2700)\n"_s, 1);
         },
         5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RoutingFixture f;
        c.arrange(f);

        try {
            f.setRoute(u"Bus 1"_s, {u"Kick"_s});
            ADD_FAILURE() << "setRoute answered";
        } catch (const ProToolsNotInFrontError &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      u"Routing stopped: Pro Tools was not in front, so no click or key press was sent."_s);
        }
        EXPECT_EQ(f.events(u"post "_s).size(), c.requestsSent);
        // Zero or one, never the five tries an ordinary scrolling failure gets.
        EXPECT_LE(f.events(u"script scroll to track"_s).size(), 1) << "no retry";
        EXPECT_EQ(f.events(u"script routing check"_s), QStringList{}) << "no retry, no second attempt";
        EXPECT_EQ(f.events(u"wait 400"_s), QStringList{});
    }
}

// Unlike setRoute, setNoOutput doesn't pass on even the not-in-front error; it is logged and the
// task ends normally. No input is sent all the same.
TEST(ProToolsRouting, SettingNoOutputSwallowsEveryFailure) {
    RoutingFixture f;
    f.answer(u"frontmost app"_s, u"Finder\n"_s);
    test::LogCapture log;

    test::runTask(f.routing->setNoOutput(u"Kick"_s));

    EXPECT_EQ(f.events(u"post "_s), QStringList{});
    EXPECT_TRUE(log.contains(u"Error setting to no output: Routing stopped: Pro Tools was not in front"_s));
}

// An empty list is a caller's mistake, so it throws a Failure instead of answering with a
// RouteResult, and does so before the first script runs.
TEST(ProToolsRouting, AnEmptyTrackListFailsAtOnce) {
    RoutingFixture f;
    try {
        f.setRoute(u"Bus 1"_s, {});
        ADD_FAILURE() << "setRoute answered";
    } catch (const Failure &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), u"trackNames cannot be empty"_s);
    }
    EXPECT_TRUE(f.processes.scripts.isEmpty());
}

// The count stops at the route that equals the name, and state words are ignored in the
// comparison. In the second list "Bus 1" is contained in "Bus 10" and then met exactly, so the
// result is 1. In the first list it is met at once, so the result is 0. A name that no route
// equals, such as "Bus", is counted through the whole list and gives 3.
TEST(ProToolsRouting, RoutesThatContainAName) {
    const std::vector<RouteOutput> routes{{u"Bus 1"_s, u"bus"_s}, {u"Bus 10"_s, u"bus"_s}, {u"Bus 1-2"_s, u"bus"_s}};
    const std::vector<RouteOutput> stateWords{
        {u"Active. Bus 10"_s, {}}, {u" Inactive. Bus 1"_s, {}}, {u"Bus 11"_s, {}}};
    const struct {
        const std::vector<RouteOutput> &routes;
        QString name;
        int count;
    } cases[] = {
        {routes, u"Bus 1"_s, 0},    {routes, u"Bus"_s, 3},     {routes, u"Bus 1-"_s, 1},
        {routes, u"Out"_s, 0},      {stateWords, u"Bus 1"_s, 1}, {stateWords, u"Bus 11"_s, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(getNumberOfRoutesThatContainString(c.routes, c.name), c.count) << c.name.toStdString();
    }
}

TEST(ProToolsRouting, ScriptsMatchTheirGoldenFiles) {
    // Contains both a quote and a backslash, so the golden files also pin how the scripts escape
    // names.
    const QString track = u"Kick \"A\"\\B"_s;
    test::expectMatchesGolden(scrollToTrackScript(track), u"pro_tools_scroll_to_track.applescript"_s);
    test::expectMatchesGolden(routingButtonPositionScript(track), u"pro_tools_routing_button_position.applescript"_s);
    test::expectMatchesGolden(routeSelectionScript(u"Bus \"x\"\\2"_s, u"http://127.0.0.1:64183"_s),
                              u"pro_tools_route_selection.applescript"_s);
    test::expectMatchesGolden(routingCheckScript({track, u"Snare \\ \"B\""_s}), u"pro_tools_routing_check.applescript"_s);
    test::expectMatchesGolden(frontmostAppScript(), u"pro_tools_frontmost_app.applescript"_s);
    test::expectMatchesGolden(cancelScrollToTrackScript(), u"pro_tools_cancel_scroll_to_track.applescript"_s);
}

} // namespace
} // namespace kavrin
