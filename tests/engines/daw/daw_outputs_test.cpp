/*
 * Checks how DAW output lists are parsed from script answers, and how the reads run their scripts,
 * fill the stores and report failures. The parsing tests feed sample answers straight to the
 * parser functions. The read tests build a Scene, whose fake runner answers each osascript call by
 * the script's name, and then look at the route store, the tracks, the view's notice history and
 * the recorded calls. Rules for the fake runner must be set before a read starts, and a specific
 * rule must come before a catch-all one. Later tests cover the provider, the language warning,
 * retries and overlapping reads.
 */
#include "engines/daw/daw_outputs.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "engines/daw/protools/pro_tools_language.h"
#include "fake_clock.h"
#include "fake_daw_view.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "models/export/export_data_model.h"
#include "models/import/instrument.h"
#include "run_task.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/utility_states.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Throws when the fixture cannot be opened, so that a missing file is not mistaken for an empty
// answer from the DAW.
QString sample(const QString &name) {
    QFile file(QStringLiteral(KAVRIN_FIXTURES_DIR "/outputs/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("no sample " + name.toStdString());
    }
    return QString::fromUtf8(file.readAll());
}

using Entries = std::vector<std::pair<QString, QString>>;

// Keeps the raw name, state word included, so tests can see whether a parser left "Active. " in
// place; getDisplayName() would hide that.
Entries entriesOf(const std::vector<RouteOutput> &outputs) {
    Entries entries;
    for (const RouteOutput &output : outputs) {
        entries.emplace_back(output.name, output.type.value_or(u"null"_s));
    }
    return entries;
}

// One pass may only queue the next step of a coroutine, so several are made. processEvents()
// returns when nothing is pending, so this does not wait for real time to pass.
void turnEventLoop() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
}

// ---- The answers ------------------------------------------------------------------------------

TEST(DawOutputsParsing, ReadsTheOutputPageHardwareNames) {
    // A comma or a quote inside a name must not split it: "Phones, Left" stays one entry.
    EXPECT_EQ(proToolsHardwareNames(ioSetupPieces(sample(u"output-page.txt"_s))),
              (QStringList{u"Main Out 1-2"_s, u"Phones, Left"_s, u"Cue \"B\" 3-4"_s, u"Talkback"_s}));
}

TEST(DawOutputsParsing, ReadsBusRowsByTheirHardwareNames) {
    const QStringList hardware = proToolsHardwareNames(ioSetupPieces(sample(u"output-page.txt"_s)));
    const std::vector<RouteOutput> outputs =
        proToolsRowOutputs(proToolsBusRows(ioSetupPieces(sample(u"bus-page.txt"_s))), hardware);
    // The type comes from the hardware list and not from the bus name alone: Main Mix is an "out"
    // although the list asserted above has no such name.
    EXPECT_EQ(entriesOf(outputs), (Entries{{u"Active. Main Mix"_s, u"out"_s},
                                           {u"Active. Reverb, Hall"_s, u"bus"_s},
                                           {u"Inactive. Drums \"Room\""_s, u"bus"_s},
                                           {u"Active. Phones, Left"_s, u"out"_s},
                                           {u"Active. Vox Bus"_s, u"bus"_s}}));
    // The stored name keeps its state word, and the display name drops it: "Active. Reverb, Hall"
    // becomes "Reverb, Hall".
    EXPECT_EQ(outputs[1].getDisplayName(), u"Reverb, Hall"_s);
}

TEST(DawOutputsParsing, RowsFollowTheirStateWords) {
    // A row is a check mark piece followed by two more cells, and its name is taken from a cell
    // that starts with a state word. With "Checked.", "Active. A", "Inactive. B" both cells
    // qualify, and the later one gives the name. The hardware "Out 1-2" does not match the cell
    // "Out 1-2 L", so that row stays a bus.
    const struct {
        const char *name;
        QStringList lines;
        QStringList hardware;
        Entries expected;
    } cases[] = {
        {"the third cell's name wins",
         {u"Checked."_s, u"Active. A"_s, u"Inactive. B"_s},
         {},
         {{u"Inactive. B"_s, u"bus"_s}}},
        {"no state word: an empty name",
         {u"Checked."_s, u"A"_s, u"B"_s},
         {},
         {{u""_s, u"bus"_s}}},
        {"an unchecked row opens only with its blanks",
         {u"Checked."_s, u"Active. A"_s, u"x"_s, u"Unchecked. "_s, u"Active. B"_s, u"y"_s},
         {},
         {{u"Active. A"_s, u"bus"_s}, {u"Active. B"_s, u"bus"_s}}},
        {"a hardware name only counts whole",
         {u"Checked."_s, u"Active. A"_s, u"Out 1-2 L"_s},
         {u"Out 1-2"_s},
         {{u"Active. A"_s, u"bus"_s}}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The lines are joined and ended with a newline, as osascript prints an answer, so the
        // case passes through the same splitting as a real one.
        const QString answer = row.lines.join(u'\n') + u'\n';
        EXPECT_EQ(entriesOf(proToolsRowOutputs(proToolsBusRows(ioSetupPieces(answer)), row.hardware)), row.expected);
    }
}

TEST(DawOutputsParsing, AShortRowFailsTheRead) {
    // A row with too few cells throws for the whole page; the rows that could be read are not
    // returned.
    EXPECT_THROW(proToolsRowOutputs(proToolsBusRows(ioSetupPieces(sample(u"bus-page-short-row.txt"_s))), {}),
                 Failure);
}

TEST(DawOutputsParsing, ExportAnswersKeepOnlyActiveEntries) {
    // This answer yields bare names together with their types, while the bar-separated ones below
    // get their type from the caller.
    EXPECT_EQ(entriesOf(proToolsExportEntries(sample(u"export-answer.txt"_s))),
              (Entries{{u"Main Out 1-2"_s, u"out"_s},
                       {u"Phones, Left"_s, u"out"_s},
                       {u"Reverb, Hall"_s, u"bus"_s},
                       {u"Vox \"Lead\""_s, u"bus"_s}}));
    // Joined by bars, a title keeps its state words; the display name drops them.
    EXPECT_EQ(entriesOf(proToolsActiveEntries(barSeparatedPieces(sample(u"export-outputs.txt"_s)), u"out"_s)),
              (Entries{{u"Active. Main Out 1-2"_s, u"out"_s}, {u"Active. Phones, Left"_s, u"out"_s}}));
    EXPECT_EQ(entriesOf(proToolsActiveEntries(barSeparatedPieces(sample(u"export-buses.txt"_s)), u"bus"_s)),
              (Entries{{u"Active. Reverb, Hall"_s, u"bus"_s}, {u"Active. Vox \"Lead\""_s, u"bus"_s}}));
    EXPECT_TRUE(barSeparatedPieces(u""_s).isEmpty());
}

TEST(DawOutputsParsing, ReadsLogicsOutputSlotMenu) {
    // The type does not hang on the word "Output": Surround 5.1 is an "out" too, and No Bus is
    // kept as a bus entry.
    EXPECT_EQ(entriesOf(logicIOEntries(sample(u"logic-io.txt"_s))),
              (Entries{{u"No Bus"_s, u"bus"_s},
                       {u"Bus 1"_s, u"bus"_s},
                       {u"Bus 2"_s, u"bus"_s},
                       {u"Bus 3"_s, u"bus"_s},
                       {u"Bus 33"_s, u"bus"_s},
                       {u"Bus 34"_s, u"bus"_s},
                       {u"Output 1-2"_s, u"out"_s},
                       {u"Output 3"_s, u"out"_s},
                       {u"Output 4"_s, u"out"_s},
                       {u"Surround 5.1"_s, u"out"_s}}));
    // Blank pieces, the range labels of submenus and the marker line are not destinations, so
    // answers made of nothing else must give no entries.
    const struct {
        const char *name;
        QString answer;
    } empty[] = {
        {"an empty piece between commas", u", ,\n , , \n"_s},
        {"range labels only", u"33 - 64, 65 - 96, 225 - 256\n"_s},
        {"only the marker", u"@@OUTS@@\n"_s},
    };
    for (const auto &answer : empty) {
        SCOPED_TRACE(answer.name);
        EXPECT_TRUE(logicIOEntries(answer.answer).empty());
    }
}

TEST(DawOutputsScripts, OnlyAPortEntersTheLogicScript) {
    // Ports run from 1 to 65535; the values just outside that range, and a negative one, must
    // throw before there is any script to run.
    for (const int port : {0, -1, 65536}) {
        EXPECT_THROW(getIOLogic(port), StateError) << port;
    }
    // The token file sits in the secret's folder and carries the port in its name, here
    // companion-64183.token. The click goes 15 right of and 5 below the slot's corner, so a slot
    // at 100, 200 posts x 115 and y 205. The "test -r" before "&&" means curl runs only when the
    // token file can be read.
    const QString script = getIOLogic(64183, u"/Users/me/Library/Application Support/Zelta/companion-secret"_s);
    // The first line names the script, and the fakes in this test recognise a step by it.
    EXPECT_TRUE(script.startsWith(u"-- kavrin:getIOLogic\n"_s));
    // The click is a POST of its point; curl reads the server run's token from the file beside the
    // secret, never the secret.
    EXPECT_TRUE(script.contains(
        u"do shell script \"test -r \" & quoted form of \"/Users/me/Library/Application Support/Zelta/companion-64183.token\" & "
        u"\" && curl -s -H \" & quoted form of (\"@\" & \"/Users/me/Library/Application Support/Zelta/companion-64183.token\") & "
        u"\" -H 'Content-Type: application/json' --data-binary \" & quoted form of (\"{\\\"x\\\":\" & ((slotX + 15) as integer) & "
        u"\",\\\"y\\\":\" & ((slotY + 5) as integer) & \"}\") & \" \" & quoted form of \"http://127.0.0.1:64183/click_at\"\n"_s))
        << script.toStdString();
    // The track request must go to the same port as the click, since both are built from the one
    // argument.
    EXPECT_TRUE(script.contains(u"quoted form of \"http://127.0.0.1:64183/createNewAudioTrack\"\n"_s));
}

// ---- The reads --------------------------------------------------------------------------------

// Answers by the script's step; a gated step waits until the test opens its gate, and the most
// osascript runs at one time is kept.
class StepRunner final : public ProcessRunner {
public:
    // A script is listed and counted before its gate is awaited, so a test can see that it has
    // started while it is still held. Programs other than osascript are answered too but stay out
    // of steps and the running count.
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        const bool script = request.program == u"osascript";
        const QString step = script ? test::scriptNameOf(request.args) : request.program;
        if (script) {
            steps << step;
            ++running;
            mostAtOnce = std::max(mostAtOnce, running);
        }
        // The gate is copied out of the map, and the copy shares its state with the test's own
        // handle, so setValue() there releases the wait here.
        std::optional<OneShot<void>> gate;
        if (const auto found = gates.find(step); found != gates.end()) {
            gate = found->second;
        }
        std::exception_ptr failure;
        std::optional<ProcessResult> result;
        try {
            if (gate) {
                co_await gate->wait();
            }
            result = co_await fake.run(std::move(request));
        } catch (...) {
            // The exception is kept until the running count has been lowered and is then thrown
            // again; otherwise a failed script would count as running for good.
            failure = std::current_exception();
        }
        if (script) {
            --running;
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return result;
    }

    test::FakeProcessRunner fake;
    // Keyed by step name. A gate must be added before the read starts, because it is looked up
    // once as the step begins.
    std::map<QString, OneShot<void>> gates;
    QStringList steps;
    int running = 0;
    int mostAtOnce = 0;
};

// The stores and fakes of one read.
struct Scene {
    Scene() = default;
    // The services and the language check are built from this object's own clock and runner, so a
    // copy would still be tied to the original.
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    ~Scene() {
        // A notice's Retry holds the view; the view holds the notice.
        view->shown.clear();
    }

    // The text goes to standard error on success as well as on failure, which is where osascript
    // writes its log output. The newline after the step name makes the match exact: without it
    // "ioSetupExport" would also answer "ioSetupExportOutputs".
    void answer(const QString &step, const QString &stdErr, int exitCode = 0) {
        runner.fake.onContaining(u"osascript"_s, u"-- kavrin:"_s + step + u"\n"_s).result = ProcessResult{exitCode, {}, stdErr};
    }
    void answerProTools() {
        answer(u"ioSetupOutputs"_s, sample(u"output-page.txt"_s));
        answer(u"ioSetupBuses"_s, sample(u"bus-page.txt"_s));
    }
    // Logic runs; its other scripts and the app's own focus step succeed quietly.
    void playLogic() {
        // Call this after the answer() lines. The plain osascript rule fits every script, and
        // rules added earlier are tried first, so it must only catch what the named ones leave.
        runner.fake.on(u"pgrep"_s).result.stdOut = u"4242\n"_s;
        runner.fake.on(u"osascript"_s);
        runner.fake.on(u"open"_s);
    }
    // Adds the track straight to the list. Without a route argument its outputRoute stays unset,
    // which is the state a Pro Tools import read has to fill.
    std::shared_ptr<Instrument> track(const QString &name, std::optional<RouteOutput> route = std::nullopt) {
        auto made = Instrument::create(Instrument::Args{.name = name});
        made->outputRoute = std::move(route);
        instruments->tracks.push_back(made);
        return made;
    }
    // Runs the read to its end; an exception from it reaches the test, which the Logic time-out
    // test relies on.
    void getOutputs() { test::runTask(outputs->getOutputs(view, utility, routes, instruments)); }

    // The clock and the runner stand above services, language and outputs because members are
    // built from top to bottom and those three need them.
    test::FakeClock clock;
    StepRunner runner;
    DawServices services{.clock = clock,
                         .processes = runner,
                         .ptslAddress = u"127.0.0.1:1"_s,
                         .executablePath = u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s};
    // No Pro Tools.app there: the language follows the `defaults` answers alone.
    std::shared_ptr<ProToolsLanguageCheck> language = ProToolsLanguageCheck::create(runner, u"/nonexistent"_s);
    std::shared_ptr<DawOutputs> outputs = DawOutputs::create(services, language);
    std::shared_ptr<test::FakeDawView> view = std::make_shared<test::FakeDawView>();
    std::shared_ptr<UtilityStates> utility = std::make_shared<UtilityStates>();
    std::shared_ptr<RouteOutputNotifier> routes = std::make_shared<RouteOutputNotifier>();
    std::shared_ptr<InstrumentNotifier> instruments = std::make_shared<InstrumentNotifier>();
};

// Gives a test one scene as its own members. Tests that go through several cases build a local
// scene for each instead, so no rule or notice carries over.
class DawOutputsRead : public testing::Test, public Scene {};

// Runs the read on by itself and sets `done` once it has ended.
QCoro::Task<> runMarkingDone(QCoro::Task<> task, bool &done) {
    // QCoro tasks start at once, so a call runs to its first real wait and then returns. The flag
    // is held by reference and must outlive the coroutine; if the task throws, it stays false.
    co_await std::move(task);
    done = true;
}

const QString loadingLine = u"loading: Reading your DAW settings..hold on."_s;

TEST_F(DawOutputsRead, ProToolsFillsTheOutputsAndRoutesTracksWithout) {
    answerProTools();
    // A Pro Tools import replaces the list, so this entry must be gone afterwards; the Logic
    // import below keeps what it finds.
    routes->routeOutputs = {RouteOutput{u"Stale"_s, u"bus"_s}};
    const auto kick = track(u"Kick"_s);
    const auto snare = track(u"Snare"_s, RouteOutput{u""_s, u"bus"_s});
    // This track already has a route and must keep it exactly, even though the page lists the bus
    // as "Active. Vox Bus".
    const auto vox = track(u"Vox"_s, RouteOutput{u"Vox Bus"_s, u"bus"_s});
    int heard = 0;
    Subscriptions subscriptions;
    // Counts the notifier's signals. The read changes routes on the tracks themselves and is
    // expected to stay silent, hence the zero below.
    subscriptions.listen(instruments, [&] { ++heard; });

    getOutputs();
    getOutputs(); // read twice: one entry per name

    EXPECT_EQ(view->history, (QStringList{loadingLine, u"removed"_s, loadingLine, u"removed"_s}));
    EXPECT_TRUE(view->notices().empty());
    // The bus page has five rows, and two reads must still leave five entries, not ten or six with
    // the stale one.
    ASSERT_EQ(routes->routeOutputs.size(), 5U);
    EXPECT_EQ(routes->routeOutputs.front().name, u"Active. Main Mix"_s);
    EXPECT_EQ(kick->outputRoute->name, u"Active. Main Mix"_s);
    EXPECT_EQ(snare->outputRoute->name, u"Active. Main Mix"_s);
    EXPECT_EQ(vox->outputRoute->name, u"Vox Bus"_s);
    EXPECT_EQ(heard, 0);
    for (const ProcessRequest &call : runner.fake.calls()) {
        // The 20 s limit is a rule for the scripts; other programs the read may start are not held
        // to it here.
        if (call.program != u"osascript") {
            continue;
        }
        EXPECT_EQ(call.limit, std::chrono::milliseconds(20s));
        EXPECT_EQ(call.limitKind, LimitKind::StopWaiting);
    }
    // The output page is read first in each round because the bus rows get their types from its
    // hardware names.
    EXPECT_EQ(runner.steps, (QStringList{u"ioSetupOutputs"_s, u"ioSetupBuses"_s, u"ioSetupOutputs"_s,
                                         u"ioSetupBuses"_s}));
}

TEST_F(DawOutputsRead, AnyProToolsFailureEndsInTheErrorNotice) {
    const struct {
        const char *name;
        std::function<void(Scene &)> arrange;
        QString error;
    } cases[] = {
        {"output script fails",
         [](Scene &t) { t.answer(u"ioSetupOutputs"_s, u"execution error: no window (-1728)"_s, 1); },
         u"Failed to get hardware outputs: execution error: no window (-1728)"_s},
        {"bus script fails",
         [](Scene &t) {
             // The output page has to succeed here, or the read would end before it reached the
             // bus script.
             t.answer(u"ioSetupOutputs"_s, sample(u"output-page.txt"_s));
             t.answer(u"ioSetupBuses"_s, u"boom"_s, 1);
         },
         u"Failed to get bus outputs: boom"_s},
        {"output script outlives its limit",
         [](Scene &t) {
             t.runner.fake.onContaining(u"osascript"_s, u"kavrin:ioSetupOutputs"_s).outlivesLimit = true;
         },
         u"Timed out after 20s"_s},
        {"a short row",
         [](Scene &t) {
             t.answer(u"ioSetupOutputs"_s, sample(u"output-page.txt"_s));
             t.answer(u"ioSetupBuses"_s, sample(u"bus-page-short-row.txt"_s));
         },
         u"fewer than three"_s},
        {"no output for a track",
         [](Scene &t) {
             t.answer(u"ioSetupOutputs"_s, u""_s);
             t.answer(u"ioSetupBuses"_s, u""_s);
             t.track(u"Kick"_s);
         },
         u"No output or bus"_s},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh scene for each case keeps the history and the runner's rules from building up.
        Scene t;
        row.arrange(t);
        test::LogCapture log;
        t.getOutputs();
        // The loading notice must be taken down before the error appears, so the two are never on
        // screen together.
        EXPECT_EQ(t.view->history,
                  (QStringList{loadingLine, u"removed"_s, u"error: Failed to read Pro Tools I/O Setup"_s}));
        ASSERT_EQ(t.view->notices().size(), 1U);
        EXPECT_EQ(t.view->notices().front().line, u"Make sure Pro Tools is open and accessible"_s);
        // The notice has the same words for each of these failures, so the cause can be told apart
        // only in the log, which must hold it exactly once.
        const QStringList lines = log.messages().filter(u"Error reading Pro Tools I/O Setup: "_s);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.front().contains(row.error)) << lines.front().toStdString();
    }
}

TEST_F(DawOutputsRead, RetryReadsAgainForTheSameStores) {
    // A time-out once, then Pro Tools answers.
    auto &timeout = runner.fake.onContaining(u"osascript"_s, u"kavrin:ioSetupOutputs"_s);
    timeout.outlivesLimit = true;
    // This rule comes before the good answers and applies once: the first read times out, and the
    // retry falls through to the rules below.
    timeout.times = 1;
    answerProTools();
    const auto kick = track(u"Kick"_s);

    getOutputs();
    ASSERT_EQ(view->shown.size(), 1U);
    view->pressRetry(view->shown.begin()->first);
    // pressRetry() gives no task to wait for, so the loop turns until six history entries exist:
    // three from the failed read and three from the retry. The bound of 50 makes a stuck retry
    // fail instead of hang.
    for (int turns = 0; turns < 50 && view->history.size() < 6; ++turns) {
        turnEventLoop();
    }

    EXPECT_EQ(view->history, (QStringList{loadingLine, u"removed"_s, u"error: Failed to read Pro Tools I/O Setup"_s,
                                          u"removed"_s, loadingLine, u"removed"_s}));
    EXPECT_TRUE(view->notices().empty());
    EXPECT_EQ(routes->routeOutputs.size(), 5U);
    // The retry has to route the tracks as well, which shows that it still works on the stores
    // given to the first read.
    ASSERT_TRUE(kick->outputRoute);
}

TEST_F(DawOutputsRead, LogicImportReadAppendsItsEntries) {
    utility->currentDaw = Daw::logicpro;
    answer(u"getIOLogic"_s, sample(u"logic-io.txt"_s));
    playLogic();
    // The sample also has a Bus 1, typed as a bus. The existing entry is given the other type so
    // the test can tell which of the two survives.
    routes->routeOutputs = {RouteOutput{u"Bus 1"_s, u"out"_s}};

    getOutputs();

    EXPECT_EQ(view->history, (QStringList{loadingLine, u"removed"_s}));
    // One entry was there and the sample has ten, of which Bus 1 is a repeat: 1 + 9 = 10.
    ASSERT_EQ(routes->routeOutputs.size(), 10U);
    EXPECT_EQ(routes->routeOutputs[0].type, u"out"_s); // kept, not read again
    EXPECT_EQ(routes->routeOutputs[1].name, u"No Bus"_s);
    EXPECT_EQ(routes->routeOutputs.back().name, u"Surround 5.1"_s);
    const QStringList steps = runner.steps;
    // Gives the position of a step's first run, or -1 if it never ran. The comparison with 3 below
    // therefore also proves that removeObstaclesLogicPro ran.
    const auto at = [&](const QString &step) { return steps.indexOf(step); };
    EXPECT_LT(at(u"removeObstaclesLogicPro"_s), at(u"getIOLogic"_s));
    EXPECT_GE(at(u"removeObstaclesLogicPro"_s), 3);
    const auto io = std::find_if(runner.fake.calls().begin(), runner.fake.calls().end(), [](const ProcessRequest &call) {
        return test::scriptNameOf(call.args) == u"getIOLogic";
    });
    ASSERT_NE(io, runner.fake.calls().end());
    EXPECT_EQ(io->limit, std::chrono::milliseconds(20s));
    EXPECT_LT(at(u"getIOLogic"_s), steps.size() - 1); // the app comes back to the front after
}

TEST_F(DawOutputsRead, ALogicFailureGoesToTheCallerWithoutANotice) {
    utility->currentDaw = Daw::logicpro;
    // Added before playLogic(), whose general osascript rule would otherwise answer this script
    // with success.
    runner.fake.onContaining(u"osascript"_s, u"kavrin:getIOLogic"_s).outlivesLimit = true;
    playLogic();

    // Unlike the Pro Tools import, which turns a time-out into a notice, the Logic read throws it
    // to the caller but still takes its loading notice down.
    EXPECT_THROW(getOutputs(), TimeoutError);
    EXPECT_EQ(view->history, (QStringList{loadingLine, u"removed"_s}));
}

TEST_F(DawOutputsRead, LogicExportReadTakesTheStripsBusesSorted) {
    answer(u"tracksArea"_s,
           u"@@TRACKS@@\n@@TRACK@@false|Kick\n@@TRACK@@false|Pad\n@@TRACK@@false|Vox\n@@TRACK@@false|Choir\n"_s);
    // Inputs and outputs both count as buses, and "Not Found" is dropped. The four strips thus
    // give Bus 2 and Input 1, Bus 1, Bus 3, then Bus 10 and aux 1.
    answer(u"mixerScrape"_s, u"@@MIXER@@\n"
                             u"@@STRIP@@Track Name: Kick, Solo: off, Input: Input 1, Output: Bus 2\n"
                             u"@@STRIP@@Track Name: Pad, Solo: off, Input: Not Found, Output: Bus 1\n"
                             u"@@STRIP@@Track Name: Vox, Solo: off, Input: Bus 3, Output: Not Found\n"
                             u"@@STRIP@@Track Name: Choir, Solo: off, Input: aux 1, Output: Bus 10\n"_s);
    answer(u"sampleRate"_s, u"48 kHz\n"_s);
    playLogic();
    routes->routeOutputs = {RouteOutput{u"Output 1-2"_s, u"out"_s}};
    // The export list is replaced, so Old must disappear, while the import list set above must
    // stay untouched.
    routes->routeOutputsExport = {RouteOutput{u"Old"_s, u"bus"_s}};
    const auto model = std::make_shared<ExportDataModel>();
    int heard = 0;
    Subscriptions subscriptions;
    subscriptions.listen(model, [&] { ++heard; });

    test::runTask(outputs->getOutputsLogicExport(routes, model));

    // The order is by character code, not by number: "Bus 10" comes before "Bus 2", and the
    // lowercase "aux 1" follows "Input 1".
    EXPECT_EQ(entriesOf(routes->routeOutputsExport), (Entries{{u"Bus 1"_s, u"bus"_s},
                                                              {u"Bus 10"_s, u"bus"_s},
                                                              {u"Bus 2"_s, u"bus"_s},
                                                              {u"Bus 3"_s, u"bus"_s},
                                                              {u"Input 1"_s, u"bus"_s},
                                                              {u"aux 1"_s, u"bus"_s}}));
    EXPECT_EQ(entriesOf(routes->routeOutputs), (Entries{{u"Output 1-2"_s, u"out"_s}}));
    ASSERT_EQ(model->sessionTracks.size(), 4U);
    // The answer "48 kHz" is stored in hertz, so 48 becomes 48000.
    EXPECT_EQ(model->sampleRate, 48000);
    EXPECT_GE(heard, 2);
}

struct ExportScene : Scene {
    // The export read fetches its stores from a container, so the scene's own objects are put
    // there; without this the tests would inspect stores the read never touched.
    ExportScene() {
        providers.overrideWith(utilityStatesProvider, utility);
        providers.overrideWith(routeOutputProvider, routes);
    }
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
};

class DawOutputsExport : public testing::Test, public ExportScene {};

TEST(DawOutputsProvider, IsMadeOnceFromTheRunsServices) {
    ProviderContainer without{std::make_shared<MemoryPreferences>()};
    // There are no default services: reading the provider before they are supplied throws.
    EXPECT_THROW(without.read(dawOutputsProvider), StateError);

    // The scene is declared before the container so that its clock and runner outlive the objects
    // built from the services.
    Scene scene;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    providers.overrideWith(dawServicesProvider, std::make_shared<DawServices>(scene.services));
    const auto first = providers.read(dawOutputsProvider);
    // The pointers are compared, so this checks for one shared instance and not merely an equal
    // one.
    EXPECT_EQ(first, providers.read(dawOutputsProvider));
    EXPECT_TRUE(providers.isCreated(proToolsLanguageProvider));
}

TEST(DawOutputsLanguage, WarnsOnlyFromAShownView) {
    enum class View { shown, gone, none };
    const struct {
        const char *name;
        View view;
        int dialogs;
    } cases[] = {
        {"shown", View::shown, 1},
        {"no longer shown", View::gone, 0},
        {"no view", View::none, 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        ExportScene t;
        // Pro Tools set to a language other than English.
        t.runner.fake.on(u"defaults"_s).result.stdOut = u"3\n"_s;
        t.answer(u"ioSetupExport"_s, sample(u"export-answer.txt"_s));
        t.answerProTools();
        t.view->isMounted = row.view == View::shown;
        const std::shared_ptr<DawView> view = row.view == View::none ? nullptr : t.view;

        // Up to three reads run on one DawOutputs, and a shown view must still get a single
        // dialog, not one for each read.
        test::runTask(t.outputs->getOutputsExport(t.providers, view));
        test::runTask(t.outputs->getOutputsExport(t.providers, view));
        if (view) {
            test::runTask(t.outputs->getOutputs(view, t.utility, t.routes, t.instruments));
        }

        EXPECT_EQ(t.view->englishDialogs, row.dialogs);
        // Without a shown view the language is not even looked up, so no "defaults" call may be
        // recorded.
        const auto asked = std::count_if(t.runner.fake.calls().begin(), t.runner.fake.calls().end(),
                                         [](const ProcessRequest &call) { return call.program == u"defaults"; });
        EXPECT_EQ(asked > 0, row.dialogs > 0);
    }
}

TEST_F(DawOutputsExport, ReadsOutputsAndBusesInOneScript) {
    answer(u"ioSetupExport"_s, sample(u"export-answer.txt"_s));
    routes->routeOutputsExport = {RouteOutput{u"Old"_s, u"bus"_s}};

    test::runTask(outputs->getOutputsExport(providers, view));

    EXPECT_EQ(entriesOf(routes->routeOutputsExport), entriesOf(proToolsExportEntries(sample(u"export-answer.txt"_s))));
    // The export read works without a loading notice, so success leaves no trace in the view.
    EXPECT_TRUE(view->history.isEmpty());
}

TEST_F(DawOutputsExport, AFailureShowsItsNoticeOnlyWithAView) {
    const struct {
        const char *name;
        int exitCode;
        QString stdErr;
        QString logged;
    } cases[] = {
        {"silent failure", 1, u""_s, u"Error reading Pro Tools I/O Setup Export: AppleScript execution failed: "_s},
        {"failure with a text", 1, u"execution error: gone"_s, u"Error reading Pro Tools I/O Setup Export: execution error: gone"_s},
    };
    for (const auto &row : cases) {
        for (const bool withView : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (withView ? " with a view" : " without"));
            ExportScene t;
            t.answer(u"ioSetupExport"_s, row.stdErr, row.exitCode);
            test::LogCapture log;
            // The failure is handled inside the read with or without a view; an exception escaping
            // here would fail the test.
            test::runTask(t.outputs->getOutputsExport(t.providers, withView ? t.view : nullptr));
            // value(0) yields an empty string if nothing was logged, so the check fails cleanly
            // instead of reading past the list.
            EXPECT_TRUE(log.messages().filter(u"Error reading"_s).value(0).endsWith(row.logged));
            EXPECT_EQ(t.view->history, withView ? QStringList{u"error: Failed to read Pro Tools I/O Export Setup"_s}
                                                : QStringList{});
        }
    }
}

TEST_F(DawOutputsExport, RetryRunsTheExportReadAgain) {
    auto &failing = runner.fake.onContaining(u"osascript"_s, u"kavrin:ioSetupExport"_s);
    failing.result = ProcessResult{1, {}, u"execution error"_s};
    // Limited to one use, so the first read fails and the retry reaches the good answer added
    // next.
    failing.times = 1;
    answer(u"ioSetupExport"_s, sample(u"export-answer.txt"_s));

    test::runTask(outputs->getOutputsExport(providers, view));
    ASSERT_EQ(view->shown.size(), 1U);
    view->pressRetry(view->shown.begin()->first);
    // The failed read leaves the export list empty, so its first entry marks the retry's success;
    // the bound ends the loop if none comes.
    for (int turns = 0; turns < 50 && routes->routeOutputsExport.empty(); ++turns) {
        turnEventLoop();
    }

    EXPECT_EQ(routes->routeOutputsExport.size(), 4U);
    EXPECT_TRUE(view->notices().empty());
}

TEST_F(DawOutputsExport, NothingRunsForLogic) {
    utility->currentDaw = Daw::logicpro;
    test::runTask(outputs->getOutputsExport(providers, view));
    test::runTask(outputs->getOutputsExportSettings(view, utility, routes));
    // No program at all may start, which covers the language lookup as well as the scripts.
    EXPECT_TRUE(runner.fake.calls().empty());
}

TEST_F(DawOutputsExport, SettingsReadTakesBothBarAnswers) {
    answer(u"ioSetupExportOutputs"_s, sample(u"export-outputs.txt"_s));
    answer(u"ioSetupExportBuses"_s, sample(u"export-buses.txt"_s));
    test::runTask(outputs->getOutputsExportSettings(view, utility, routes));
    // Outputs come first, then buses, and the names keep their "Active. " prefix, unlike those
    // from the single export script.
    EXPECT_EQ(entriesOf(routes->routeOutputsExport), (Entries{{u"Active. Main Out 1-2"_s, u"out"_s},
                                                              {u"Active. Phones, Left"_s, u"out"_s},
                                                              {u"Active. Reverb, Hall"_s, u"bus"_s},
                                                              {u"Active. Vox \"Lead\""_s, u"bus"_s}}));

    // No notice: a time-out goes to the caller.
    ExportScene t;
    t.runner.fake.onContaining(u"osascript"_s, u"kavrin:ioSetupExportOutputs"_s).outlivesLimit = true;
    EXPECT_THROW(test::runTask(t.outputs->getOutputsExportSettings(t.view, t.utility, t.routes)), TimeoutError);
    EXPECT_TRUE(t.view->history.isEmpty());
}

TEST_F(DawOutputsExport, OverlappingReadsRunTheirScriptsOneAfterTheOther) {
    answerProTools();
    answer(u"ioSetupExport"_s, sample(u"export-answer.txt"_s));
    answer(u"ioSetupExportOutputs"_s, sample(u"export-outputs.txt"_s));
    answer(u"ioSetupExportBuses"_s, sample(u"export-buses.txt"_s));
    OneShot<void> gate;
    // Holds the import read inside its first script, which gives the other two reads every chance
    // to start theirs too early.
    runner.gates.emplace(u"ioSetupOutputs"_s, gate);

    bool importDone = false;
    bool exportDone = false;
    bool settingsDone = false;
    // All three start here without being awaited. The import stops at the gate, and the other two
    // must queue behind it.
    runMarkingDone(outputs->getOutputs(view, utility, routes, instruments), importDone);
    runMarkingDone(outputs->getOutputsExport(providers, view), exportDone);
    runMarkingDone(outputs->getOutputsExportSettings(view, utility, routes), settingsDone);
    turnEventLoop();
    // The event loop has been turned, yet only the gated script may have started.
    EXPECT_EQ(runner.steps, QStringList{u"ioSetupOutputs"_s});

    gate.setValue();
    for (int turns = 0; turns < 50 && !(importDone && exportDone && settingsDone); ++turns) {
        turnEventLoop();
    }

    ASSERT_TRUE(importDone && exportDone && settingsDone);
    EXPECT_EQ(runner.mostAtOnce, 1);
    // Reads finish whole and in the order they were started: the import's two scripts, the single
    // export script, then the two for the settings. None are interleaved.
    EXPECT_EQ(runner.steps, (QStringList{u"ioSetupOutputs"_s, u"ioSetupBuses"_s, u"ioSetupExport"_s,
                                         u"ioSetupExportOutputs"_s, u"ioSetupExportBuses"_s}));
}

} // namespace
} // namespace kavrin
