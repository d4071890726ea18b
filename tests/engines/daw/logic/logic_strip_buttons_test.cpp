/*
 * Checks how solo and mute are set on the strips of Logic's Mixer. The first tests take the plain
 * parts: reading a pass's report, building its script and wording the final error. The others
 * follow the attempts in order: a request to the local server, an osascript pass when that doesn't
 * settle it, one drag that makes the Mixer taller, a second pass, and at last an exception with
 * the tracks still failing. StripRig joins a driver to a scripted process runner, a chosen server
 * address and two clocks, and the last test enlarges the Mixer through cliclick alone.
 */
#include "engines/daw/logic/logic_driver.h"

#include "engines/repositories/local_server_repository.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "run_task.h"
#include "standin_http_server.h"
#include "standin_processes.h"
#include "state/preferences.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

// The generated script carries this text in its first line as a comment. The rig uses it both to
// choose which osascript calls get a pass's answer and to find the passes among the recorded
// calls.
const QString kPassStep = u"kavrin:stripButtonPass"_s;

// Keeps order and duplicates, which the solo case with Bass given twice depends on.
std::vector<TrackModel> tracksNamed(const QStringList &names) {
    std::vector<TrackModel> tracks;
    for (const QString &name : names) {
        tracks.emplace_back(TrackModel::Args{.name = name});
    }
    return tracks;
}

// The pass's answer: the Mixer's geometry line, then one result line each.
ProcessResult passAnswer(const QString &top, const QStringList &results) {
    // The report sits in standard error, with exit code 0 and empty standard output. The geometry
    // reads left, top, width, height, and just the top varies: "620" gives 10|620|1200|380.
    return {0, QString(), u"@@MIXGEO@@10|"_s + top + u"|1200|380\n"_s + results.join(u'\n') + u'\n'};
}

// ---- Reading a pass ------------------------------------------------------------------------------

TEST(ParseStripPass, ReadsEachResultLineWholeAndCountsMissingButtonsOnlyWhenTargeted) {
    // Names may hold bars, so the extra fields are taken off from the right: two for a failure,
    // one for a missing button. "a|b|c|1|2" leaves "a|b|c", and "In|Out|Can't get button 1."
    // leaves "In|Out". A marker counts at the start of a line only, once blanks around the line
    // are dropped; blanks inside the name survive.
    const struct {
        const char *name;
        QString stdErr;
        // True for a pass over named strips. In a pass over every strip a missing button is
        // expected, as some strips have none, so it isn't reported as a failure.
        bool targeted;
        QStringList failed;
        // Absent and zero are different results: a part that isn't a whole number becomes 0, but a
        // line without four parts gives no geometry at all.
        std::optional<MixerGeometry> geometry;
    } cases[] = {
        {"nothing reported", u""_s, true, {}, std::nullopt},
        {"set, already set and skipped strips are no failures",
         u"@@OK@@Kick\n@@ALREADY@@Snare\n@@SKIP@@Click"_s, true, {}, std::nullopt},
        {"a button that didn't change", u"@@FAIL@@Kick|120|640\n@@OK@@Snare"_s, true, {u"Kick"_s}, std::nullopt},
        {"names holding bars", u"@@FAIL@@Bass | DI|120|640\n@@FAIL@@a|b|c|1|2"_s, false,
         {u"Bass | DI"_s, u"a|b|c"_s}, std::nullopt},
        {"names holding blanks at their ends stay as they are", u"  @@FAIL@@ Pad |1|2  "_s, true, {u" Pad "_s},
         std::nullopt},
        {"a targeted strip without the button",
         u"@@MISSING@@Click|Can't get button 1 whose description = \"solo\"."_s, true, {u"Click"_s}, std::nullopt},
        {"a strip without the button in a pass over every strip",
         u"@@MISSING@@Click|Can't get button 1.\n@@OK@@Kick"_s, false, {}, std::nullopt},
        {"a missing strip whose name holds bars", u"@@MISSING@@In|Out|Can't get button 1."_s, true,
         {u"In|Out"_s}, std::nullopt},
        {"the Mixer's geometry", u"@@MIXGEO@@ 10 | 620|1200 |380\r\n@@OK@@Kick"_s, true, {},
         MixerGeometry{10, 620, 1200, 380}},
        {"geometry parts that aren't whole numbers read as 0", u"@@MIXGEO@@10|6x0|1200.5|380"_s, true, {},
         MixerGeometry{10, 0, 0, 380}},
        {"geometry with three parts is none", u"@@MIXGEO@@10|620|1200"_s, true, {}, std::nullopt},
        {"a name holding a marker stays a name",
         u"@@OK@@Odd @@FAIL@@ name\n@@ALREADY@@x @@MISSING@@ y|z\n@@FAIL@@Lead @@OK@@|1|2"_s, true,
         {u"Lead @@OK@@"_s}, std::nullopt},
        {"a stray line", u"osascript: note\n@@FAIL@@Kick|1|2"_s, true, {u"Kick"_s}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StripPassResult result = parseStripPass(c.stdErr, c.targeted);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.mixerGeometry, c.geometry);
    }
}

// The targets line decides which strips the pass may touch: absent means every strip, an empty
// list none, and a hostile name stays inside its string.
TEST(StripButtonPassScript, TargetsOnlyTheNamedStripsAndQuotesEveryName) {
    const struct {
        const char *name;
        StripTargets targets;
        QString targetsLine;
        // Absent targets and an empty list both write "set targets to {}", so this line alone
        // tells the script whether to touch every strip or none.
        QString allStripsLine;
    } cases[] = {
        {"every strip", std::nullopt, u"set targets to {}"_s, u"set allStrips to true"_s},
        {"no tracks", QStringList{}, u"set targets to {}"_s, u"set allStrips to false"_s},
        {"hostile names", QStringList{u"Kick"_s, u"Sn\"are\" & (do shell script \"x\") & \""_s, u"B\\"_s},
         u"set targets to {\"Kick\", \"Sn\\\"are\\\" & (do shell script \\\"x\\\") & \\\"\", \"B\\\\\"}"_s,
         u"set allStrips to false"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = buildStripButtonPassScript(u"mute"_s, false, c.targets).split(u'\n');
        // Guards the five indexed reads that follow. The position of these lines is part of the
        // check, with the marker first and the wanted state, false, written as "off".
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[0], u"-- kavrin:stripButtonPass"_s);
        EXPECT_EQ(lines[1], c.targetsLine);
        EXPECT_EQ(lines[2], c.allStripsLine);
        EXPECT_EQ(lines[3], u"set buttonName to \"mute\""_s);
        EXPECT_EQ(lines[4], u"set targetValue to \"off\""_s);
    }
}

TEST(LogicStripActionException, TellsTheUserHowToReachTheButtons) {
    const LogicStripActionException error(u"un-mute"_s, {u"Kick"_s, u"Bass"_s});
    // The action and the names, joined by a comma and a blank, are put into the sentence as given.
    // The three escaped bytes are the dash in UTF-8, since what() is compared byte by byte.
    EXPECT_STREQ(error.what(),
                 "Logic export stopped: Zelta could not un-mute these tracks in the Mixer: Kick, Bass. Their "
                 "Solo/Mute buttons are not reachable in the current Logic layout \xE2\x80\x94 make the Logic window "
                 "taller or drag the divider above the Mixer up, then retry the export.");
    EXPECT_EQ(error.failedNames(), (QStringList{u"Kick"_s, u"Bass"_s}));
}

// ---- The order of attempts -----------------------------------------------------------------------

// A driver on a fake process runner, with Logic running as `runningAs`, no cliclick, and its local
// server at `baseUrl`. Its waits complete at once; the HTTP bounds run on a clock that moves only
// when a test advances it.
class StripRig {
public:
    // The driver is created in the body, after baseUrl_ has been set, and its factory captures
    // this. The rig must therefore stay where it is while the driver can still ask for a client.
    explicit StripRig(CompanionAddress localServer, const QString &runningAs = u"Logic Pro"_s)
        : baseUrl_(std::move(localServer)) {
        // For any other running name this answers 1, so the lookup has to go on to the next name,
        // as it would with the differently named Logic.
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result.exitCode =
            runningAs == u"Logic Pro"_s ? 0 : 1;
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, runningAs});
        processes.onContaining(u"osascript"_s, u"kavrin:activateLogic"_s);
        driver = LogicDriver::create(LogicServices{
            clock, processes, std::make_shared<LogicProcessNameCache>(),
            [this](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                // Notes the bounds each time the driver asks for a client, so a test can tell how
                // many were made and how long each may wait for an answer.
                bounds_.push_back(bounds);
                return std::make_unique<LocalServerRepository>(baseUrl_, httpClock, bounds);
            },
            u"/nonexistent/cliclick"_s, {}});
    }
    // Also runs after a test that closed the driver itself, so close is then called a second time.
    ~StripRig() { driver->close(); }

    // Answers the next pass (in the order these are added), then retires.
    void answerPass(ProcessResult result) {
        auto &rule = processes.onContaining(u"osascript"_s, kPassStep);
        rule.result = std::move(result);
        rule.times = 1;
    }
    std::vector<QString> passes() const { return scripts(kPassStep); }
    // Returns whole script texts, not just a count, so tests can look at the targets and the names
    // inside. Argument 1 is the text that follows -e.
    std::vector<QString> scripts(const QString &step) const {
        std::vector<QString> found;
        for (const ProcessRequest &call : processes.calls()) {
            if (call.program == u"osascript"_s && call.args.value(1).contains(step)) {
                found.push_back(call.args.value(1));
            }
        }
        return found;
    }
    const std::vector<HttpBounds> &bounds() const { return bounds_; }

    test::FakeClock clock;
    test::FakeClock httpClock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    // Declared after the clocks and the process runner it was built on, so this pointer is
    // released before they are destroyed.
    std::shared_ptr<LogicDriver> driver;

private:
    CompanionAddress baseUrl_;
    std::vector<HttpBounds> bounds_;
};

std::vector<json> drags(const test::LocalServerChild &server) {
    std::vector<json> found;
    for (const json &entry : server.recordedInput()) {
        // The empty default lets an entry without an action pass by instead of throwing.
        if (entry.value("action", "") == "drag") {
            found.push_back(entry);
        }
    }
    return found;
}

// With its strip action in place the local server does it all: no script touches Logic, and the
// request names the tracks (or every strip) and the wanted state.
TEST(StripRemediation, LocalServerThatSetsTheButtonsLeavesNoScriptToRun) {
    const struct {
        const char *name;
        std::function<QCoro::Task<>(LogicDriver &)> call;
        // Names go out as given, with repeats and quotes untouched. For every strip the list is
        // empty and all is true, so an empty list by itself isn't what selects everything.
        json body;
    } cases[] = {
        {"solo", [](LogicDriver &d) { return d.setTracksToSolo(tracksNamed({u"Kick"_s, u"Bass"_s, u"Bass"_s})); },
         {{"names", {"Kick", "Bass", "Bass"}}, {"button", "solo"}, {"engaged", true}, {"all", false}}},
        {"un-mute", [](LogicDriver &d) { return d.setTracksToMute(tracksNamed({u"Sn\"are"_s}), false); },
         {{"names", {"Sn\"are"}}, {"button", "mute"}, {"engaged", false}, {"all", false}}},
        {"clear solo", [](LogicDriver &d) { return d.unSoloTracks(); },
         {{"names", json::array()}, {"button", "solo"}, {"engaged", false}, {"all", true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LocalServerChild server(test::LocalServerChild::Recording::on);
        StripRig rig(server.address());
        test::runTask(c.call(*rig.driver));

        EXPECT_TRUE(rig.scripts(u"kavrin:"_s).empty());
        const auto recorded = server.recordedDaw();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0]["endpoint"], "/set_strip_buttons");
        EXPECT_EQ(recorded[0]["body"], c.body);
        // One set of bounds means one client was made, the one for the strip request; a drag would
        // have asked for another.
        ASSERT_EQ(rig.bounds().size(), 1u);
        EXPECT_EQ(rig.bounds()[0].receive, std::chrono::milliseconds(240s));
    }
}

// The local server here can't reach Logic's strips (501): one pass does it, and nothing more
// happens when every button was set.
TEST(StripRemediation, WithoutTheLocalServersStripActionOnePassSuffices) {
    test::LocalServerChild server(test::LocalServerChild::Recording::inputOnly);
    StripRig rig(server.address());
    // A strip that was already right counts as done just like one that was changed, so this report
    // holds no failure.
    rig.answerPass(passAnswer(u"620"_s, {u"@@OK@@Kick"_s, u"@@ALREADY@@Bass"_s}));
    test::LogCapture log;

    test::runTask(rig.driver->setTracksToSolo(tracksNamed({u"Kick"_s, u"Bass"_s})));

    ASSERT_EQ(rig.passes().size(), 1u);
    EXPECT_TRUE(rig.passes()[0].contains(u"set targets to {\"Kick\", \"Bass\"}"_s));
    // Activating Logic belongs to making the Mixer taller, so its absence shows that this step
    // wasn't entered.
    EXPECT_TRUE(rig.scripts(u"kavrin:activateLogic"_s).empty());
    EXPECT_TRUE(drags(server).empty());
    EXPECT_FALSE(log.contains(u"failed for"_s));
}

// A button the pass can't set makes the Mixer taller through the local server's drag, above the
// Mixer's middle and 140 points up, and the pass runs again.
TEST(StripRemediation, UnreachableButtonsGetATallerMixerAndASecondPass) {
    test::LocalServerChild server(test::LocalServerChild::Recording::inputOnly);
    StripRig rig(server.address());
    rig.answerPass(passAnswer(u"620"_s, {u"@@OK@@Kick"_s, u"@@FAIL@@Bass|700|900"_s}));
    // Kick was set by the first pass and now reports as already set, so repeating the pass for
    // every target does it no harm.
    rig.answerPass(passAnswer(u"480"_s, {u"@@ALREADY@@Kick"_s, u"@@OK@@Bass"_s}));
    test::LogCapture log;

    test::runTask(rig.driver->setTracksToMute(tracksNamed({u"Kick"_s, u"Bass"_s})));

    EXPECT_TRUE(log.contains(u"Strip mute failed for Bass \u2014 trying mixer pane remediation"_s));
    const auto dragged = drags(server);
    ASSERT_EQ(dragged.size(), 1u);
    // From the geometry 10|620|1200|380: x is 10 + 1200 / 2 = 610, the drag starts 2 points above
    // the top at 618, and it ends 140 higher at 478.
    EXPECT_EQ(dragged[0], (json{{"action", "drag"}, {"x1", 610}, {"y1", 618}, {"x2", 610}, {"y2", 478}}));
    ASSERT_EQ(rig.passes().size(), 2u);
    // The second pass is for every target again.
    EXPECT_TRUE(rig.passes()[1].contains(u"set targets to {\"Kick\", \"Bass\"}"_s));
    EXPECT_EQ(rig.scripts(u"kavrin:activateLogic"_s).size(), 1u);
    // Making the Mixer taller waits twice by itself, so two delays in total mean that the passes
    // add none of their own.
    EXPECT_EQ(rig.clock.delays(), (std::vector<std::chrono::milliseconds>{400ms, 800ms}));
    // The last client was made for the drag, which gets 5 s instead of the 240 s allowed for
    // setting the buttons.
    EXPECT_EQ(rig.bounds().back().receive, std::chrono::milliseconds(5s));
}

// In the last row Kick fails at first and is set after the drag, so the exception names Bass
// alone: the second pass's failures replace the first's. Without a drag there is no second pass
// either, which is why each row lists as many answers as passes it expects.
TEST(StripRemediation, ButtonsStillOutOfReachEndInTheUsersMessage) {
    const struct {
        const char *name;
        std::vector<ProcessResult> passes;
        QStringList failed;
        size_t dragCount;
    } cases[] = {
        // 180 − 142 is above the highest point a drag may end: no room, so no drag.
        {"no room above the Mixer", {passAnswer(u"180"_s, {u"@@FAIL@@Bass|1|2"_s})}, {u"Bass"_s}, 0},
        {"no geometry", {{0, QString(), u"@@MISSING@@Bass|Can't get button 1."_s}}, {u"Bass"_s}, 0},
        {"still failing after the drag",
         {passAnswer(u"620"_s, {u"@@FAIL@@Kick|1|2"_s, u"@@FAIL@@Bass|1|2"_s}),
          passAnswer(u"480"_s, {u"@@OK@@Kick"_s, u"@@MISSING@@Bass|Can't get button 1."_s})},
         {u"Bass"_s}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LocalServerChild server(test::LocalServerChild::Recording::inputOnly);
        StripRig rig(server.address());
        for (const ProcessResult &pass : c.passes) {
            rig.answerPass(pass);
        }
        try {
            test::runTask(rig.driver->setTracksToSolo(tracksNamed({u"Kick"_s, u"Bass"_s})));
            // Reached when the call returns normally. The handler is needed to look into the
            // exception, and one of another type isn't caught here and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const LogicStripActionException &error) {
            EXPECT_EQ(error.action(), u"solo"_s);
            EXPECT_EQ(error.failedNames(), c.failed);
        }
        EXPECT_EQ(rig.passes().size(), c.passes.size());
        EXPECT_EQ(drags(server).size(), c.dragCount);
        // Logic is activated just when a drag follows; with no room or no geometry the step ends
        // before it.
        EXPECT_EQ(rig.scripts(u"kavrin:activateLogic"_s).size(), c.dragCount);
    }
}

// A local server that takes the request and never answers is left once its 240 s are up; the pass
// follows, unless the driver was closed meanwhile.
TEST(StripRemediation, ALocalServerThatNeverAnswersIsLeftAtItsLimit) {
    for (const bool closedMeanwhile : {false, true}) {
        SCOPED_TRACE(closedMeanwhile ? "closed meanwhile" : "still open");
        test::StandinHttpServer server([](test::StandinHttpServer &self, httplib::Server &routes) {
            routes.Post("/set_strip_buttons", self.neverAnswer());
        });
        StripRig rig(server.baseUrl());
        // Queued in both cases, so the empty list of passes after closing comes from the closed
        // driver and not from a missing answer.
        rig.answerPass(passAnswer(u"620"_s, {u"@@OK@@Kick"_s}));
        bool done = false;
        std::exception_ptr failure;
        // The lambda is a temporary that is gone while the coroutine is still suspended, so
        // captures would dangle. What it needs comes in as parameters, whose references are kept
        // in the coroutine's frame and point to locals that outlive it.
        auto call = [](StripRig &r, bool &finished, std::exception_ptr &error) -> QCoro::Task<> {
            try {
                co_await r.driver->setTracksToSolo(tracksNamed({u"Kick"_s}));
            } catch (...) {
                // Kept for the checks after the wait, because the test watches the flag and
                // doesn't await the task.
                error = std::current_exception();
            }
            finished = true;
        }(rig, done, failure);

        // The request has to be under way before the clock moves; time advanced earlier might not
        // count towards its limit.
        ASSERT_TRUE(test::spinUntil([&] { return server.heldRequests() == 1; }));
        if (closedMeanwhile) {
            rig.driver->close();
        }
        rig.httpClock.advance(240s);
        ASSERT_TRUE(test::spinUntil([&] { return done; }));

        if (closedMeanwhile) {
            // Closing turns the abandoned request into a cancellation, and the driver doesn't go
            // on to the pass.
            EXPECT_THROW(std::rethrow_exception(failure), CancelledError);
            EXPECT_TRUE(rig.passes().empty());
        } else {
            EXPECT_FALSE(failure);
            EXPECT_EQ(rig.passes().size(), 1u);
        }
    }
}

// The local server's answer counts only as {"failed": [texts]}; anything else means it can't do this
// request, and the pass follows quietly. Names it couldn't set are logged, and the pass is for
// every target, not only those.
TEST(StripRemediation, LocalServerAnswersDecideWhetherThePassRuns) {
    const struct {
        const char *name;
        int status;
        std::string body;
        std::string contentType;
        // True just for the first row, the one well-formed answer with a name in it. A list with
        // one entry that isn't a text is dropped whole, so Bass isn't logged there, and a 500 is
        // refused although its body has the right form.
        bool helperFailureLogged;
    } cases[] = {
        {"names it couldn't set", 200, R"({"failed":["Bass"]})", "application/json", true},
        {"failed isn't a list", 200, R"({"failed":"Bass"})", "application/json", false},
        {"a name that isn't a text", 200, R"({"failed":["Bass",1]})", "application/json", false},
        {"a list, not an object", 200, R"(["Bass"])", "application/json", false},
        {"no failed key", 200, R"({"status":"ok"})", "application/json", false},
        {"not JSON", 200, "ok", "text/plain", false},
        {"broken JSON", 200, R"({"failed":[)", "application/json", false},
        {"a server error", 500, R"({"failed":[]})", "application/json", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::StandinHttpServer server([&](test::StandinHttpServer &, httplib::Server &routes) {
            // Both handlers refer to the current row. The server is created and destroyed within
            // the same iteration, so the row outlives them.
            routes.Post("/set_strip_buttons", [&](const httplib::Request &, httplib::Response &response) {
                response.status = c.status;
                response.set_content(c.body, c.contentType);
            });
        });
        StripRig rig(server.baseUrl());
        rig.answerPass(passAnswer(u"620"_s, {u"@@ALREADY@@Kick"_s, u"@@OK@@Bass"_s}));
        test::LogCapture log;

        test::runTask(rig.driver->setTracksToSolo(tracksNamed({u"Kick"_s, u"Bass"_s})));

        ASSERT_EQ(rig.passes().size(), 1u);
        EXPECT_TRUE(rig.passes()[0].contains(u"set targets to {\"Kick\", \"Bass\"}"_s));
        EXPECT_EQ(log.contains(u"Helper strip solo failed for Bass \u2014 retrying with AppleScript pass"_s),
                  c.helperFailureLogged);
    }
}

// Nothing soloed: every strip is already off, the strips without a solo button are no failure in
// a pass over every strip, and nothing else follows.
TEST(StripRemediation, ClearingSoloWhenNothingIsSoloed) {
    // Nothing listens on this port, so the request to the local server fails and the driver turns
    // to the pass.
    StripRig rig(u"http://127.0.0.1:%1"_s.arg(test::closedPort()));
    rig.answerPass(passAnswer(u"620"_s, {u"@@ALREADY@@Kick"_s, u"@@ALREADY@@Snare"_s,
                                         u"@@MISSING@@Master|Can't get button 1."_s, u"@@ALREADY@@Bass"_s}));
    test::LogCapture log;

    test::runTask(rig.driver->unSoloTracks());

    EXPECT_TRUE(log.contains(u"unSoloTracks called"_s));
    ASSERT_EQ(rig.passes().size(), 1u);
    EXPECT_TRUE(rig.passes()[0].contains(u"set allStrips to true"_s));
    EXPECT_TRUE(rig.passes()[0].contains(u"set targetValue to \"off\""_s));
    // Had the strip without a button counted as a failure, the driver would have logged it and
    // tried to make the Mixer taller.
    EXPECT_FALSE(log.contains(u"failed for"_s));
}

// The pass and the activation address Logic under the name it runs as.
TEST(StripRemediation, AddressesLogicUnderItsRunningName) {
    StripRig rig(u"http://127.0.0.1:%1"_s.arg(test::closedPort()), u"Logic Pro Creator Studio"_s);
    rig.answerPass(passAnswer(u"620"_s, {u"@@OK@@Kick"_s}));

    test::runTask(rig.driver->setTracksToSolo(tracksNamed({u"Kick"_s})));

    ASSERT_EQ(rig.passes().size(), 1u);
    const QString pass = rig.passes()[0];
    EXPECT_TRUE(pass.contains(u"tell process \"Logic Pro Creator Studio\""_s));
    EXPECT_TRUE(pass.contains(u"tell application \"Logic Pro Creator Studio\""_s));
    // With both quotes in the pattern the longer name can't match, so this finds any place where
    // the usual name was left standing by itself.
    EXPECT_FALSE(pass.contains(u"\"Logic Pro\""_s));
}

// ---- Making the Mixer taller without the local server ---------------------------------------------

// No /drag here: cliclick drags when the path setting names an existing file, and when it can't,
// the remediation says so and gives up.
TEST(EnlargeMixerPane, FallsBackOnCliclickAtTheConfiguredPath) {
    const struct {
        const char *name;
        bool cliclickThere;
        int cliclickExit;
        bool enlarged;
    } cases[] = {
        {"cliclick drags", true, 0, true},
        {"cliclick fails", true, 1, false},
        {"no cliclick", false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeTools tools;
        // pgrep answers 0 for whatever name it is asked, so Logic counts as running under the
        // first one tried. The cliclick exit code is what separates a drag that works from one
        // that fails.
        tools.setRules({{"rules",
                         {{{"tool", "pgrep"}, {"exitCode", 0}},
                          {{"tool", "osascript"}, {"contains", "kavrin:activateLogic"}},
                          {{"tool", "cliclick"}, {"exitCode", c.cliclickExit}}}}});
        const QString bin = tools.environment().value(u"PATH"_s).section(u':', 0, 0);
        MemoryPreferences preferences;
        preferences.setValue(QString::fromLatin1(kCliclickPathKey),
                             c.cliclickThere ? bin + u"/cliclick"_s : bin + u"/no-cliclick"_s);
        const auto cliclick = cliclickPathSetting(preferences);
        ASSERT_TRUE(cliclick);
        test::StandInProcesses processes(tools.processEnvironment());
        test::FakeClock clock;
        test::FakeClock httpClock(test::FakeClock::Mode::manual);
        // With no server at this address the drag request fails, which leaves cliclick as the
        // remaining way.
        const QString closed = u"http://127.0.0.1:%1"_s.arg(test::closedPort());
        auto driver = LogicDriver::create(LogicServices{
            clock, processes, std::make_shared<LogicProcessNameCache>(),
            [&](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                return std::make_unique<LocalServerRepository>(closed, httpClock, bounds);
            },
            *cliclick, {}});
        test::LogCapture log;

        EXPECT_EQ(test::runTask(driver->enlargeMixerPane({10, 620, 1200, 380})), c.enlarged);

        std::vector<QStringList> cliclickCalls;
        for (const auto &call : tools.calls()) {
            if (call.tool == u"cliclick"_s) {
                cliclickCalls.push_back(call.args);
            }
        }
        // The failing row still expects one call: cliclick ran and returned 1. Without the file
        // nothing is started at all.
        if (c.cliclickThere) {
            ASSERT_EQ(cliclickCalls.size(), 1u);
            // The same drag as through the local server: press at 610,618 and release at 610,478,
            // worked out from the geometry passed in above.
            EXPECT_EQ(cliclickCalls[0], (QStringList{u"-e"_s, u"150"_s, u"dd:610,618"_s, u"du:610,478"_s}));
        } else {
            EXPECT_TRUE(cliclickCalls.empty());
        }
        EXPECT_EQ(log.contains(u"Mixer pane remediation unavailable (no /drag endpoint, no cliclick)"_s),
                  !c.enlarged);
        // The first wait comes before the drag is tried, the second only after one that worked, so
        // a failed drag leaves a single delay.
        EXPECT_EQ(clock.delays().size(), c.enlarged ? 2u : 1u);
        // The client factory refers to locals of this iteration, so the driver is closed while
        // they still exist.
        driver->close();
    }
}

} // namespace
} // namespace kavrin
