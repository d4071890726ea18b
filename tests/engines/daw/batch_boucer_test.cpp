#include "engines/daw/batch_boucer.h"
#include "engines/daw/windows_to_close.h"

#include "base/async/errors.h"
#include "base/config/endpoints.h"
#include "engines/daw/daw_outputs.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/logic/logic_runner.h"
#include "engines/daw/protools/pro_tools_routing.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/daw/window_operations.h"
#include "engines/repositories/mix_export_rules.h"
#include "engines/repositories/ptsl_repository.h"
#include "engines/services/applescript_runner.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "standin_processes.h"
#include "state/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// What the probes answer, pass after pass; the last answer repeats.
using Answers = std::vector<ProcessResult>;

// Titles are joined by the control character U+001F, which lets a title hold commas and blanks. An
// empty list gives just a line break, which the probe reads as one empty title and not as no
// windows.
ProcessResult windows(const QStringList &titles) { return {0, {}, titles.join(QChar(0x1f)) + u"\n"_s}; }
// A probe that fails with exit code 1. It reads as an empty list, which is the case that raises
// the no-windows counter.
const ProcessResult noProcess{1, {}, u"execution error: System Events got an error: Can’t get process. (-1728)\n"_s};
// The readiness answers come on stderr like the window titles, with stdout left empty.
const ProcessResult ready{0, {}, u"true\n"_s};
const ProcessResult notReady{0, {}, u"false\n"_s};
const QString sessionPath = u"/Sessions/B/B.ptx"_s;

// Runs every request through the fake and notes, in one line per step, what a step did.
class TracingRunner final : public ProcessRunner {
public:
    // Keeps references to both arguments, so the fake and the trace must outlive it.
    TracingRunner(test::FakeProcessRunner &machine, QStringList &trace) : machine_(machine), trace_(trace) {}

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // Noted before the request runs, so the trace has the order in which steps were started,
        // including those that fail. An empty step, such as a pgrep call, passes through unnoted.
        if (const QString step = stepOf(request); !step.isEmpty()) {
            trace_ << step;
        }
        co_return co_await machine_.run(std::move(request));
    }

private:
    static QString stepOf(const ProcessRequest &request) {
        if (request.program == u"open"_s) {
            return u"open "_s + request.args.join(u' ');
        }
        if (request.program != u"osascript"_s) {
            return {};
        }
        // The script text is the second argument, after the flag; value() gives an empty string
        // when there is none, so a short argument list doesn't crash.
        const QString script = request.args.value(1);
        // Both DAWs' readiness probes get the same short name, which lets the Pro Tools and Logic
        // tables share one notation.
        const struct {
            const char *marker;
            const char *step;
        } steps[] = {
            {"-- kavrin: opened windows", "windows"},
            {"-- kavrin: pro tools edit window", "ready?"},
            {"-- kavrin:checkLogicRunning", "ready?"},
            {"-- kavrin:saveProject", "Cmd+S"},
            {"-- kavrin:closeProject", "Cmd+W"},
        };
        for (const auto &s : steps) {
            if (script.contains(QLatin1String(s.marker))) {
                return QString::fromLatin1(s.step);
            }
        }
        // Dismissing scripts share one marker, so the dialog is told by its name in the text, and
        // the Alert Collector by its Continue button.
        if (script.contains(u"-- kavrin: dismiss blocking window"_s)) {
            for (const char *name : {"Session Notes", "Missing Files", "Missing AAX Plugins"}) {
                if (script.contains(QLatin1String(name))) {
                    return u"dismiss "_s + QLatin1String(name);
                }
            }
            if (script.contains(u"button \"Continue\""_s)) {
                return u"dismiss Alert Collector"_s;
            }
        }
        // A script that isn't recognised still leaves a line, so an unexpected call breaks the
        // trace comparison and isn't lost.
        return u"osascript ?"_s;
    }

    test::FakeProcessRunner &machine_;
    QStringList &trace_;
};

// Writes each delay into the same trace as the process steps, which fixes where in the sequence a
// wait happens and not just how long it is.
class TracingClock final : public Clock {
public:
    TracingClock(test::FakeClock &clock, QStringList &trace) : clock_(clock), trace_(trace) {}
    QDateTime now() const override { return clock_.now(); }
    // The token is not passed on, so a wait here runs its full length on the fake clock.
    QCoro::Task<> delay(milliseconds duration, CancellationToken = {}) override {
        trace_ << u"wait %1"_s.arg(duration.count());
        co_await clock_.delay(duration);
    }

private:
    test::FakeClock &clock_;
    QStringList &trace_;
};

// One opening over fakes: the probes answer from tables, PTSL and the version are plain functions.
struct Bench {
    // A pgrep call finds a running process from the start, so cases needn't set this up.
    Bench() { machine.on(u"pgrep"_s).result = ProcessResult{0, u"4242\n"_s, {}}; }

    // Adds one rule per answer; all but the last are good for a single match. With {notReady,
    // ready} the first probe gets false and the later ones get true.
    void answer(const QString &marker, const Answers &answers) {
        for (std::size_t i = 0; i < answers.size(); ++i) {
            auto &rule = machine.onContaining(u"osascript"_s, marker);
            rule.result = answers[i];
            if (i + 1 < answers.size()) {
                rule.times = 1;
            }
        }
    }
    void answerProTools(const Answers &windowAnswers, const Answers &readyAnswers) {
        // The DAW's name is part of the marker, so a probe for the wrong application doesn't get
        // these answers.
        answer(u"-- kavrin: opened windows Pro Tools"_s, windowAnswers);
        answer(u"-- kavrin: pro tools edit window"_s, readyAnswers);
        machine.onContaining(u"osascript"_s, u"-- kavrin: dismiss blocking window"_s);
    }
    // Logic is closed by key strokes and opened by the open tool, so those calls need rules of
    // their own; for Pro Tools both steps go through the seams.
    void answerLogic(const Answers &windowAnswers, const Answers &readyAnswers) {
        answer(u"-- kavrin: opened windows Logic Pro"_s, windowAnswers);
        answer(u"-- kavrin:checkLogicRunning"_s, readyAnswers);
        machine.onContaining(u"osascript"_s, u"-- kavrin: dismiss blocking window"_s);
        machine.onContaining(u"osascript"_s, u"-- kavrin:saveProject"_s);
        machine.onContaining(u"osascript"_s, u"-- kavrin:closeProject"_s);
        machine.on(u"open"_s);
    }

    // The functions capture this bench, so the seams must not outlive it; open() runs the task to
    // its end before returning.
    BatchBoucerSeams seams() {
        return BatchBoucerSeams{
            .clock = clock,
            .processes = processes,
            .proToolsVersion = [this]() -> QCoro::Task<QString> { co_return version; },
            .closeSession = [this]() -> QCoro::Task<> {
                trace << u"CloseSession"_s;
                // The step is already in the trace at this point, so a failed close still shows
                // that it was tried.
                if (closeFailure) {
                    throw Failure(*closeFailure);
                }
                co_return;
            },
            .openSession = [this](QString path) -> QCoro::Task<> {
                trace << u"OpenSession "_s + path;
                co_return;
            },
            .logic = LogicProjectControl(LogicScriptRunner(processes, std::make_shared<LogicProcessNameCache>())),
        };
    }
    void open(const QString &path, Daw daw) { test::runTask(BatchBoucer::openSession(seams(), path, daw)); }
    // Adds up the requested delays, which is virtual time: a case that waits 63 s doesn't take
    // that long to run.
    milliseconds simulated() const {
        return std::accumulate(fakeClock.delays().begin(), fakeClock.delays().end(), milliseconds(0));
    }

    // Older than 2025 by default, so cases take the path with closing and waiting unless they set
    // another version.
    QString version = u"2024.10"_s;
    // Empty means that closing succeeds; a text is thrown as a Failure.
    std::optional<QString> closeFailure;
    // The trace, the fake clock and the fake machine stand before the wrappers that refer to them,
    // so they are built earlier and destroyed later. Keep this order when adding members.
    QStringList trace;
    // In the default mode delays pass without a test advancing the clock, unlike the manual mode,
    // and they are recorded in delays().
    test::FakeClock fakeClock;
    TracingClock clock{fakeClock, trace};
    test::FakeProcessRunner machine;
    TracingRunner processes{machine, trace};
    test::LogCapture log;
};

// One row of a table: what the probes answer, and the trace, log lines and total time expected
// from it. The total includes the opening 2 s, although the trace column starts after them.
struct OpeningCase {
    const char *name;
    Answers windowAnswers;
    Answers readyAnswers;
    QStringList trace;  // after the opening's own steps and its 2 s
    QStringList prints; // after "Closing current session first" and "session closed"
    milliseconds simulated;
};

// Every pass of a Pro Tools that never shows its Edit window beside an unblocking window.
OpeningCase allPassesRunOut() {
    // One answer per probe is enough, because the last one repeats: the Mix window stays and
    // readiness stays false in all passes.
    OpeningCase c{"AllSixtyPassesRunOut", {windows({u"Mix: B"_s})}, {notReady}, {u"ready?"_s}, {}, {}};
    // A pass without a dialog lists the windows, waits a second and asks again. The first question
    // comes before the loop, so there are 61 questions for 60 passes.
    for (int pass = 0; pass < 60; ++pass) {
        c.trace << u"windows"_s << u"wait 1000"_s << u"ready?"_s;
        c.prints << u"Attempt %1 - Currently opened windows: [Mix: B]"_s.arg(pass)
                 << u"Found windows but none are blocking: [Mix: B]"_s;
    }
    c.trace << u"wait 1000"_s;
    c.prints << u"Timeout reached while waiting for Pro Tools to be ready"_s;
    // 2 s after opening, 60 passes of 1 s and the closing second make 63 s. Running out of passes
    // is logged, not thrown.
    c.simulated = milliseconds(2000 + 60 * 1000 + 1000);
    return c;
}

// How to read the rows: if the first question gets true, the wait ends after one more second, 3000
// ms in all. A dismissed dialog costs 3000 ms for others that may follow, a pass without one costs
// 1000 ms. When a later question gets true, the code waits 500 ms and lists the windows again
// before it trusts the answer, then waits the closing second.
std::vector<OpeningCase> proToolsCases() {
    // In the row with a blocking window left, the second list still has Missing Files, so the true
    // answer isn't accepted and the loop goes on. The third list has just the Edit window, and the
    // next true answer ends it: 2000 + 3000 + 500 + 1000 + 500 + 1000 = 8000 ms. In the row
    // without windows the fifth empty list leaves the loop before its own wait, so four pass waits
    // are counted and not five.
    return {
        {"EditWindowAtTheFirstTest", {windows({u"Edit: B"_s})}, {ready},
         {u"ready?"_s, u"wait 1000"_s},
         {u"Pro Tools is ready after 0 attempts"_s},
         milliseconds(3000)},
        {"SessionNotesIsTheOnlyWindow",
         {windows({u"Session Notes"_s}), windows({u"Edit: B"_s})}, {notReady, ready},
         {u"ready?"_s, u"windows"_s, u"dismiss Session Notes"_s, u"wait 3000"_s, u"ready?"_s, u"wait 500"_s,
          u"windows"_s, u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: [Session Notes]"_s, u"Closing window: Session Notes"_s,
          u"Window closed, waiting for potential cascading windows..."_s, u"Pro Tools is ready after 1 attempts"_s},
         milliseconds(2000 + 3000 + 500 + 1000)},
        {"TheProbeFailsFivePassesInARow", {noProcess}, {notReady},
         {u"ready?"_s, u"windows"_s, u"wait 1000"_s, u"ready?"_s, u"windows"_s, u"wait 1000"_s, u"ready?"_s,
          u"windows"_s, u"wait 1000"_s, u"ready?"_s, u"windows"_s, u"wait 1000"_s, u"ready?"_s, u"windows"_s,
          u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: []"_s,
          u"No windows found (count: 1/5), waiting for windows to appear..."_s,
          u"Attempt 1 - Currently opened windows: []"_s,
          u"No windows found (count: 2/5), waiting for windows to appear..."_s,
          u"Attempt 2 - Currently opened windows: []"_s,
          u"No windows found (count: 3/5), waiting for windows to appear..."_s,
          u"Attempt 3 - Currently opened windows: []"_s,
          u"No windows found (count: 4/5), waiting for windows to appear..."_s,
          u"Attempt 4 - Currently opened windows: []"_s,
          u"No windows found (count: 5/5), waiting for windows to appear..."_s,
          u"Waited long enough with no windows, checking if Pro Tools is ready..."_s,
          u"Pro Tools is ready after 4 attempts"_s},
         milliseconds(2000 + 4 * 1000 + 1000)},
        allPassesRunOut(),
        {"ReadyWithABlockingWindowLeftGoesOn",
         {windows({u"Missing Files"_s, u"Edit: B"_s}), windows({u"Missing Files"_s, u"Edit: B"_s}),
          windows({u"Edit: B"_s})},
         {notReady, ready},
         {u"ready?"_s, u"windows"_s, u"dismiss Missing Files"_s, u"wait 3000"_s, u"ready?"_s, u"wait 500"_s,
          u"windows"_s, u"windows"_s, u"wait 1000"_s, u"ready?"_s, u"wait 500"_s, u"windows"_s, u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: [Missing Files, Edit: B]"_s, u"Closing window: Missing Files"_s,
          u"Window closed, waiting for potential cascading windows..."_s,
          u"Pro Tools ready but still has blocking windows, continuing..."_s,
          u"Attempt 1 - Currently opened windows: [Edit: B]"_s, u"Found windows but none are blocking: [Edit: B]"_s,
          u"Pro Tools is ready after 2 attempts"_s},
         milliseconds(2000 + 3000 + 500 + 1000 + 500 + 1000)},
        // A dialog's name inside a longer title is no dialog; a comma doesn't cut a title in two.
        {"ACommaInsideATitle", {windows({u"Edit: B, take 2"_s, u"Session Notes, draft"_s})}, {notReady, ready},
         {u"ready?"_s, u"windows"_s, u"wait 1000"_s, u"ready?"_s, u"wait 500"_s, u"windows"_s, u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: [Edit: B, take 2, Session Notes, draft]"_s,
          u"Found windows but none are blocking: [Edit: B, take 2, Session Notes, draft]"_s,
          u"Pro Tools is ready after 1 attempts"_s},
         milliseconds(2000 + 1000 + 500 + 1000)},
        // A dialog listed after another window is found as it is, without a blank in front.
        {"ADialogBehindAnotherWindow",
         {windows({u"Mix: B"_s, u"Missing AAX Plugins"_s}), windows({u"Edit: B"_s})}, {notReady, ready},
         {u"ready?"_s, u"windows"_s, u"dismiss Missing AAX Plugins"_s, u"wait 3000"_s, u"ready?"_s, u"wait 500"_s,
          u"windows"_s, u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: [Mix: B, Missing AAX Plugins]"_s,
          u"Closing window: Missing AAX Plugins"_s, u"Window closed, waiting for potential cascading windows..."_s,
          u"Pro Tools is ready after 1 attempts"_s},
         milliseconds(2000 + 3000 + 500 + 1000)},
        // An empty answer is a list of one empty title, not "no windows": the counter stays.
        {"AnEmptyAnswer", {windows({u""_s})}, {notReady, ready},
         {u"ready?"_s, u"windows"_s, u"wait 1000"_s, u"ready?"_s, u"wait 500"_s, u"windows"_s, u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: []"_s, u"Found windows but none are blocking: []"_s,
          u"Pro Tools is ready after 1 attempts"_s},
         milliseconds(2000 + 1000 + 500 + 1000)},
        // Every dialog of the table goes in one pass, in the table's order.
        {"ThreeDialogsInOnePass",
         {windows({u"Missing AAX Plugins"_s, u"Missing Files"_s, u"Session Notes"_s}), windows({u"Edit: B"_s})},
         {notReady, ready},
         {u"ready?"_s, u"windows"_s, u"dismiss Session Notes"_s, u"dismiss Missing Files"_s,
          u"dismiss Missing AAX Plugins"_s, u"wait 3000"_s, u"ready?"_s, u"wait 500"_s, u"windows"_s,
          u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: [Missing AAX Plugins, Missing Files, Session Notes]"_s,
          u"Closing window: Session Notes"_s, u"Closing window: Missing Files"_s,
          u"Closing window: Missing AAX Plugins"_s, u"Window closed, waiting for potential cascading windows..."_s,
          u"Pro Tools is ready after 1 attempts"_s},
         milliseconds(2000 + 3000 + 500 + 1000)},
    };
}

class OpenProToolsSession : public ::testing::TestWithParam<OpeningCase> {};

// Compares trace, log and time separately: a missing wait shows in the first and the last, a
// changed message only in the log.
TEST_P(OpenProToolsSession, ClosesOpensAndWaitsPassByPass) {
    const OpeningCase &c = GetParam();
    Bench bench;
    bench.answerProTools(c.windowAnswers, c.readyAnswers);
    bench.open(sessionPath, Daw::protools);
    EXPECT_EQ(bench.trace,
              QStringList({u"CloseSession"_s, u"OpenSession "_s + sessionPath, u"wait 2000"_s}) + c.trace);
    EXPECT_EQ(bench.log.messages(), QStringList({u"Closing current session first"_s, u"session closed"_s}) + c.prints);
    EXPECT_EQ(bench.simulated(), c.simulated);
}

// The case names become part of the test names, and GoogleTest allows only letters, digits and
// underscores there; a new case needs a unique name without blanks.
INSTANTIATE_TEST_SUITE_P(Cases, OpenProToolsSession, ::testing::ValuesIn(proToolsCases()),
                         [](const ::testing::TestParamInfo<OpeningCase> &info) { return info.param.name; });

// The year at the front of the version decides. An empty version, as when it can't be told, takes
// the longer path with closing and probing.
TEST(OpenSessionVersions, A2025OrLaterOpensOverPtslAloneAnyOtherClosesFirst) {
    const struct {
        QString version;
        bool direct;
    } cases[] = {
        {u"2025.6.0"_s, true}, {u"2026.3"_s, true}, {u"2024.10"_s, false}, {u"2023.12.5"_s, false}, {u""_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        // The decision is checked alone first and then through a whole opening, so a correct
        // answer that the opening ignores would still be caught.
        EXPECT_EQ(BatchBoucer::opensDirectly(c.version), c.direct);
        Bench bench;
        bench.version = c.version;
        bench.answerProTools({windows({u"Edit: B"_s})}, {ready});
        bench.open(sessionPath, Daw::protools);
        if (c.direct) {
            // No closing, no probing, no waiting.
            EXPECT_EQ(bench.trace, QStringList{u"OpenSession "_s + sessionPath});
            EXPECT_TRUE(bench.log.messages().isEmpty());
            EXPECT_TRUE(bench.machine.calls().empty());
        } else {
            // Just the beginning is compared, because it is what tells the two paths apart; the
            // waiting that follows is covered by the case tables.
            EXPECT_EQ(bench.trace.mid(0, 3),
                      QStringList({u"CloseSession"_s, u"OpenSession "_s + sessionPath, u"wait 2000"_s}));
        }
    }
}

TEST(OpenSessionVersions, AFailedCloseReachesTheCallerBeforeAnythingOpens) {
    Bench bench;
    bench.closeFailure = u"Pro Tools did not answer the registration in 8 s"_s;
    bench.answerProTools({windows({u"Edit: B"_s})}, {ready});
    // A catch block is used instead of EXPECT_THROW because the text matters too: the caller must
    // get the close failure's own words.
    try {
        bench.open(sessionPath, Daw::protools);
        FAIL() << "the close failure was swallowed";
    } catch (const Failure &error) {
        EXPECT_EQ(errorText(error), *bench.closeFailure);
    }
    // The trace ends at the close, so neither OpenSession nor a probe ran after the failure.
    EXPECT_EQ(bench.trace, QStringList{u"CloseSession"_s});
    // The second log line, "session closed", must be missing, since it would claim a close that
    // didn't happen.
    EXPECT_EQ(bench.log.messages(), QStringList{u"Closing current session first"_s});
}

// The probes read alone: what a probe's answer becomes.
TEST(WindowsToCloseProbes, AnswersBecomeListsWithoutSplittingATitle) {
    // One answer is given to both probes, so a list of titles also serves as a readiness answer
    // that isn't "true". The rows "nothing" and "a failed probe" look alike but differ: the first
    // is a list with one empty title, the second an empty list. The opening loop counts only the
    // second as no windows.
    const struct {
        const char *name;
        ProcessResult answer;
        QStringList windows;
        bool ready;
    } cases[] = {
        {"titles", windows({u"Edit: B"_s, u"Mix: B"_s}), {u"Edit: B"_s, u"Mix: B"_s}, false},
        {"a comma and blanks inside", windows({u"Notes, v2 "_s, u" Edit: B"_s}), {u"Notes, v2 "_s, u" Edit: B"_s},
         false},
        {"nothing", windows({}), {u""_s}, false},
        {"a failed probe", noProcess, {}, false},
        {"true", ready, {u"true"_s}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeProcessRunner machine;
        // The rule has no marker, so both probes meet the same answer whatever their script says.
        machine.on(u"osascript"_s).result = c.answer;
        WindowsToClose probes(machine);
        EXPECT_EQ(test::runTask(probes.getOpenedWindows(Daw::protools)), c.windows);
        EXPECT_EQ(test::runTask(probes.checkProToolsReady()), c.ready);
    }
}

// Here the program itself doesn't start, so there is no exit code or text to read. The probes must
// turn that into plain values, because an exception would end the whole opening.
TEST(WindowsToCloseProbes, AProbeThatCannotStartReadsAsNoWindowsAndNotReady) {
    test::FakeProcessRunner machine;
    machine.on(u"osascript"_s).startFailure = u"No such file or directory"_s;
    WindowsToClose probes(machine);
    EXPECT_EQ(test::runTask(probes.getOpenedWindows(Daw::logicpro)), QStringList());
    EXPECT_FALSE(test::runTask(probes.checkProToolsReady()));
}

// Logic's loop differs from the Pro Tools one: it asks for readiness a second time inside each
// pass, right after listing the windows, and it gives up after 5 passes instead of 60.
std::vector<OpeningCase> logicCases() {
    // In the Alert Collector row the four readiness answers go to the test before the loop, the
    // one inside pass 0, the one after the dialog's 3 s and the one inside pass 1. The last
    // answer, true, then repeats, so the question at the end of pass 1 is met with true as well.
    // The time is 2000 + 3000 + 1000 + 500 + 1000 = 7500 ms.
    return {
        {"ProjectWindowAtTheFirstTest", {windows({u""_s})}, {ready},
         {u"ready?"_s, u"wait 1000"_s},
         {u"Logic Pro is ready after 0 attempts"_s},
         milliseconds(3000)},
        {"AlertCollectorThenTheProject",
         {windows({u"Alert Collector"_s}), windows({u""_s})}, {notReady, notReady, notReady, ready},
         {u"ready?"_s, u"windows"_s, u"ready?"_s, u"dismiss Alert Collector"_s, u"wait 3000"_s, u"ready?"_s, u"windows"_s,
          u"ready?"_s, u"wait 1000"_s, u"ready?"_s, u"wait 500"_s, u"windows"_s, u"wait 1000"_s},
         {u"Attempt 0 - Currently opened windows: [Alert Collector]"_s, u"Logic Pro is not ready"_s,
          u"Closing window: Alert Collector"_s, u"Window closed, waiting for potential cascading windows..."_s,
          u"Attempt 1 - Currently opened windows: []"_s, u"Logic Pro is ready"_s,
          u"Found windows but none are blocking: []"_s, u"Logic Pro is ready after 2 attempts"_s},
         milliseconds(2000 + 3000 + 1000 + 500 + 1000)},
        // Only a probe that lists nothing at all ends the wait early, without the last second.
        {"ReadyWithNothingListedReturnsAtOnce", {noProcess}, {notReady, ready},
         {u"ready?"_s, u"windows"_s, u"ready?"_s},
         {u"Attempt 0 - Currently opened windows: []"_s, u"Logic Pro is ready"_s,
          u"Logic Pro is ready and no blocking windows found."_s},
         milliseconds(2000)},
        {"FivePassesRunOut", {windows({u""_s})}, {notReady},
         [] {
             QStringList trace{u"ready?"_s};
             // Each pass asks twice, once after the list and once after the wait. The question
             // ending one pass also serves as the test before the next, so the trace has 11
             // questions for 5 passes.
             for (int pass = 0; pass < 5; ++pass) {
                 trace << u"windows"_s << u"ready?"_s << u"wait 1000"_s << u"ready?"_s;
             }
             // The closing second follows a timeout too, which makes 2000 + 5 * 1000 + 1000 = 8000
             // ms.
             return trace << u"wait 1000"_s;
         }(),
         [] {
             QStringList prints;
             for (int pass = 0; pass < 5; ++pass) {
                 // The brackets are empty because the single title is an empty string. The line
                 // about windows that don't block shows that it still counts as a window.
                 prints << u"Attempt %1 - Currently opened windows: []"_s.arg(pass) << u"Logic Pro is not ready"_s
                        << u"Found windows but none are blocking: []"_s;
             }
             return prints << u"Timeout reached while waiting for Logic Pro to be ready"_s;
         }(),
         milliseconds(2000 + 5 * 1000 + 1000)},
        {"NoWindowsFiveTimes", {noProcess}, {notReady},
         [] {
             QStringList trace{u"ready?"_s};
             for (int pass = 0; pass < 5; ++pass) {
                 trace << u"windows"_s << u"ready?"_s;
                 // The fifth pass reaches the limit of the counter and leaves the loop, so it has
                 // no wait and no question at its end. Four waits remain: 2000 + 4 * 1000 + 1000 =
                 // 7000 ms.
                 if (pass < 4) {
                     trace << u"wait 1000"_s << u"ready?"_s;
                 }
             }
             return trace << u"wait 1000"_s;
         }(),
         [] {
             QStringList prints;
             for (int pass = 0; pass < 5; ++pass) {
                 // The counter starts at 1 while the passes start at 0, so pass 0 prints 1/5 and
                 // pass 4 prints 5/5.
                 prints << u"Attempt %1 - Currently opened windows: []"_s.arg(pass) << u"Logic Pro is not ready"_s
                        << u"No windows found (count: %1/5), waiting for windows to appear..."_s.arg(pass + 1);
             }
             // The number of attempts is the index of the pass that left the loop, so it says 4
             // although five passes ran.
             return prints << u"Waited long enough with no windows, checking if Logic Pro is ready..."_s
                           << u"Logic Pro is ready after 4 attempts"_s;
         }(),
         milliseconds(2000 + 4 * 1000 + 1000)},
    };
}

class OpenLogicProject : public ::testing::TestWithParam<OpeningCase> {};

// Saving must come before closing, or the open project would lose its changes or stop at a
// question; the fixed start of the trace holds that order.
TEST_P(OpenLogicProject, SavesClosesOpensAndWaitsPassByPass) {
    const OpeningCase &c = GetParam();
    Bench bench;
    bench.answerLogic(c.windowAnswers, c.readyAnswers);
    bench.open(u"/Music/B.logicx"_s, Daw::logicpro);
    EXPECT_EQ(bench.trace,
              QStringList({u"Cmd+S"_s, u"Cmd+W"_s, u"open /Music/B.logicx"_s, u"wait 2000"_s}) + c.trace);
    // Both DAWs log the same two opening lines, so the Logic table leaves them out as the Pro
    // Tools one does.
    EXPECT_EQ(bench.log.messages(), QStringList({u"Closing current session first"_s, u"session closed"_s}) + c.prints);
    EXPECT_EQ(bench.simulated(), c.simulated);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenLogicProject, ::testing::ValuesIn(logicCases()),
                         [](const ::testing::TestParamInfo<OpeningCase> &info) { return info.param.name; });

// Pro Tools 2025 as installed and on ptsl-sim, able to open the session at `path`, with the sim's
// script.
struct ProTools2025 {
    // The session is registered with the simulator under the exact path a test asks for. The
    // script is empty by default, so nothing in the simulator's normal answers is changed.
    explicit ProTools2025(const QString &path, const nlohmann::ordered_json &script = nlohmann::ordered_json::array())
        : sim(nlohmann::ordered_json{{"sessions", {{path.toStdString(), nlohmann::ordered_json::object()}}},
                                     {"script", script}}) {
        EXPECT_TRUE(QDir(applications.path()).mkpath(u"Pro Tools.app/Contents"_s));
        // The file is created but left empty: the version comes from the faked defaults tool and
        // not from its content.
        QFile plist(applications.path() + u"/Pro Tools.app/Contents/Info.plist"_s);
        EXPECT_TRUE(plist.open(QIODevice::WriteOnly));
        // Answers the version query with a 2025 release, which selects the direct opening.
        processes.on(u"defaults"_s).result = ProcessResult{0, u"2025.6.0\n"_s, {}};
        // Puts the fakes where the opening looks up its services, so these tests enter through the
        // container like the app and not through hand-made seams.
        container.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                        .clock = clock,
                                                        .processes = processes,
                                                        .ptslAddress = sim.address(),
                                                        .applications = applications.path()}));
    }

    QTemporaryDir applications;
    const test::PtslSim sim;
    // No test advances this clock, so an opening that waited on it would never finish; the direct
    // path must get by without a delay.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    // Declared last, so it is destroyed before the simulator and the fakes that its services were
    // made from.
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
};

TEST(OpenSessionOverTheRun, A2025ProToolsGetsOneOpenSessionWithThePathAsAJsonValue) {
    // Quotes, a backslash and AppleScript words: characters that need escaping in JSON or in a
    // script. The path must arrive unchanged.
    const QString path = u"/Sessions/Say \"hi\" \\ end tell/B.ptx"_s;
    ProTools2025 proTools(path);
    test::runTask(BatchBoucer::openSession(proTools.container, path, Daw::protools));

    QStringList commands;
    for (const auto &request : proTools.sim.requests()) {
        commands << QString::fromStdString(request["command"].get<std::string>());
        if (request["command"] == "OpenSession") {
            // The body is itself JSON kept as text, so it is parsed a second time; this undoes the
            // escaping and the result can be compared with the plain path.
            const auto body = nlohmann::json::parse(request["body"].get<std::string>());
            EXPECT_EQ(QString::fromStdString(body["session_path"].get<std::string>()), path);
        }
    }
    // The complete list of commands, in order: a CloseSession or a second OpenSession would fail
    // here.
    EXPECT_EQ(commands, QStringList({u"RegisterConnection"_s, u"OpenSession"_s}));
    // The one process is the version query on the plist, so no osascript ran on this path.
    ASSERT_EQ(proTools.processes.calls().size(), 1u);
    EXPECT_EQ(proTools.processes.calls()[0].args.value(1),
              proTools.applications.path() + u"/Pro Tools.app/Contents/Info.plist"_s);
}

// A 2025 Pro Tools that refuses the opening: the caller hears Pro Tools' reason, never a quiet end
// that would let it go on in the session still open.
TEST(OpenSessionOverTheRun, A2025RefusalReachesTheCallerWithProToolsReason) {
    // The scripted error replaces the simulator's normal answer to OpenSession, although the
    // session itself is known to it.
    ProTools2025 proTools(u"/Sessions/B.ptx"_s, nlohmann::ordered_json::parse(R"([{"command": "OpenSession", "error_json": {"errors": [
        {"command_error_type": "PT_UnknownError", "command_error_message": "Session is locked", "is_warning": false}]}}])"));
    try {
        test::runTask(BatchBoucer::openSession(proTools.container, u"/Sessions/B.ptx"_s, Daw::protools));
        FAIL() << "the refusal was swallowed";
    } catch (const std::exception &error) {
        // The caller's text is built from a fixed beginning and the error's message; the error
        // type PT_UnknownError doesn't appear in it.
        EXPECT_EQ(errorText(error), u"Pro Tools refused to open the session: Session is locked"_s);
    }
}

// The stand-in run's Pro Tools (tools/standins/fake_osascript/pro-tools.json) answers every UI
// script the app can send a healthy Pro Tools by a rule of its own: a script left to the catch-all
// gets an empty answer, which reads as a Pro Tools that never shows its windows (a queued session
// then waits out the whole readiness loop).

struct SentScript {
    // Used in the failure message alone, to name the script that has no rule.
    QString builder;
    QString text;
};

// Every script the app sends Pro Tools, one per builder (and per DAW-side variant).
std::vector<SentScript> proToolsScripts() {
    const CompanionAddress localServer(u"http://127.0.0.1:64183"_s, {}, u"/tmp/secret"_s);
    std::vector<SentScript> scripts = {
        {u"focusZeltaScript"_s, focusZeltaScript(u"Kavrin"_s)},
        {u"newSessionScript"_s, newSessionScript()},
        {u"closeSessionScript"_s, closeSessionScript()},
        {u"openStripSilenceScript"_s, openStripSilenceScript()},
        {u"stripScript"_s, stripScript()},
        {u"closeStripSilenceScript"_s, closeStripSilenceScript()},
        {u"tracksToWindowScript"_s, tracksToWindowScript()},
        {u"trackHeightScript"_s, trackHeightScript(3)},
        {u"cancelScrollToTrackScript"_s, cancelScrollToTrackScript()},
        {u"setMixViewScript"_s, setMixViewScript()},
        {u"setEditViewScript"_s, setEditViewScript()},
        {u"openColorPaletteScript"_s, openColorPaletteScript()},
        {u"closeColorPaletteScript"_s, closeColorPaletteScript()},
        {u"closeProToolsWindowsScript"_s, closeProToolsWindowsScript(u"Mix:"_s)},
        {u"hasProToolsWindowOpenScript"_s, hasProToolsWindowOpenScript(u"Edit:"_s)},
        {u"openedWindowsScript(protools)"_s, openedWindowsScript(Daw::protools)},
        {u"checkProToolsReadyScript"_s, checkProToolsReadyScript()},
        {u"disableIndexViewScript"_s, disableIndexViewScript()},
        {u"scrollToTrackScript"_s, scrollToTrackScript(u"Kick"_s)},
        {u"routingButtonPositionScript"_s, routingButtonPositionScript(u"Kick"_s)},
        {u"ioViewScript"_s, ioViewScript()},
        {u"routeSelectionScript"_s, routeSelectionScript(u"Out 1-2"_s, localServer)},
        {u"routingCheckScript"_s, routingCheckScript({u"Kick"_s, u"Snare"_s})},
        {u"frontmostAppScript"_s, frontmostAppScript()},
        {u"folderInputsScript"_s, folderInputsScript()},
        {u"busScrapeScript"_s, busScrapeScript()},
        {u"dismissDialogsScript"_s, dismissDialogsScript()},
        {u"colorPaletteClickScript"_s, colorPaletteClickScript(2, 3, localServer)},
        {u"noneButtonScript"_s, noneButtonScript(localServer)},
        {u"proToolsOutputScript"_s, proToolsOutputScript()},
        {u"proToolsBusScript"_s, proToolsBusScript()},
        {u"proToolsExportScript"_s, proToolsExportScript()},
        {u"proToolsExportOutputScript"_s, proToolsExportOutputScript()},
        {u"proToolsExportBusScript"_s, proToolsExportBusScript()},
        {u"buildBounceWindowPollScript"_s, buildBounceWindowPollScript()},
        {u"buildEscapeBounceScript"_s, buildEscapeBounceScript()},
        {u"buildConfirmMp3MetadataScript"_s, buildConfirmMp3MetadataScript()},
    };
    // WindowsToClose needs a runner to be built, but just its table of dialogs is read here, so no
    // process is started through this one.
    test::StandInProcesses unused;
    WindowsToClose windows(unused);
    // These scripts come straight from the app's table, so a dialog added for Pro Tools is checked
    // without a change to this list.
    for (const BlockingWindow &window : windows.blockingWindows[Daw::protools]) {
        scripts.push_back({u"blocking window "_s + window.name, window.script});
    }
    return scripts;
}

nlohmann::json healthyProTools() {
    // The directory comes from a macro that must be a string literal, since it is joined with the
    // file name at compile time.
    std::ifstream in(KAVRIN_STANDIN_RULES_DIR "/pro-tools.json");
    // A missing file gives an empty stream, which makes parse throw, so the test fails at once and
    // doesn't run without rules.
    return nlohmann::json::parse(in);
}

// The rule that answers any osascript call: no filter but the tool.
bool isCatchAll(const nlohmann::json &rule) {
    // The default "" lets a rule without a tool count as no match instead of throwing. A rule with
    // any of the three filters is specific and stays.
    return rule.value("tool", "") == "osascript" && !rule.contains("contains") && !rule.contains("regex") &&
           !rule.contains("front");
}

TEST(ProToolsStandInRules, EveryScriptTheAppSendsHasARuleOfItsOwn) {
    nlohmann::json rules = healthyProTools();
    auto &list = rules["rules"];
    const auto before = list.size();
    // With the catch-all gone, a script without a rule of its own is reported as unmatched; with
    // it, the script would get an empty answer and the gap would stay hidden.
    list.erase(std::remove_if(list.begin(), list.end(), isCatchAll), list.end());
    // Exactly one rule must have gone. None would mean that the filter no longer recognises the
    // catch-all, and two that a rule lost its filter.
    ASSERT_EQ(list.size(), before - 1) << "the rules end in one catch-all";
    test::FakeTools tools;
    tools.setRules(rules);
    test::StandInProcesses processes(tools.processEnvironment());

    for (const SentScript &script : proToolsScripts()) {
        const ProcessResult result = test::runTask(AppleScriptRunner(processes).runScript(script.text));
        // Only the missing rule is looked for; what a matching rule answers is not judged here.
        EXPECT_FALSE(result.stdErr.contains(u"no rule matches"_s))
            << script.builder.toStdString() << " meets only the catch-all";
    }
}

// Opening a queued session in a Pro Tools older than 2025 closes, opens and asks whether the Edit
// window shows: the healthy Pro Tools shows it at once, so no pass of the readiness loop runs.
TEST(ProToolsStandInRules, AQueuedSessionIsReadyAtTheFirstQuestion) {
    test::FakeTools tools;
    tools.setRules(healthyProTools());
    test::StandInProcesses processes(tools.processEnvironment());
    test::FakeClock clock;
    test::LogCapture log;
    BatchBoucerSeams seams{
        .clock = clock,
        .processes = processes,
        .proToolsVersion = []() -> QCoro::Task<QString> { co_return u"2024.10.2"_s; },
        .closeSession = []() -> QCoro::Task<> { co_return; },
        .openSession = [](QString) -> QCoro::Task<> { co_return; },
        .logic = LogicProjectControl(LogicScriptRunner(processes, std::make_shared<LogicProcessNameCache>())),
    };
    test::runTask(BatchBoucer::openSession(seams, u"/Sessions/Song B/Song B.ptx"_s, Daw::protools));

    // Zero attempts means that the question before the loop was already answered with true; the
    // log is printed on failure to show how far it got.
    EXPECT_TRUE(log.contains(u"Pro Tools is ready after 0 attempts"_s)) << log.messages().join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(u"Timeout reached"_s));
    const auto waited = std::accumulate(clock.delays().begin(), clock.delays().end(), std::chrono::milliseconds(0));
    // The two fixed waits must account for all the time, 3 s in the tables above; a single pass of
    // the loop would add at least another second.
    EXPECT_EQ(waited, BatchBoucer::afterOpening + BatchBoucer::beforeReturning);
}

} // namespace
} // namespace kavrin
