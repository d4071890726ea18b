/*
 * Tests the session poll from the inside out: the decision of one Pro Tools poll, the writing of
 * its result into the store, whole passes against fake DAWs, the endless loop, and passes cut
 * short by cancellation or by a time limit. A pass detects the running DAWs, reads their session
 * and writes to the shared stores, which the tests watch through notifications. Time stands still
 * until a test advances the manual clock, so the tests first spin the event loop until the poll is
 * waiting.
 */
#include "engines/daw/session_poll.h"

#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "logger_capture.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

const QString pollLogger = u"PerpetualCheckProtools"_s;
const QString proToolsClosed = QString::fromLatin1(proToolsClosedMarker);
const QString logicClosed = QString::fromLatin1(logicClosedMarker);

// ---- the decision of one Pro Tools poll ----

ProToolsSessionInfo songInfo(const QString &path = u"/Sessions/Song/Song.ptx"_s) {
    return ProToolsSessionInfo{u"Song"_s, path, 48000, 24};
}

// The first five values are the arguments of evaluateProToolsPoll in their order. The result is
// compared as a whole, so a field left out of the expected value must be absent from the result
// too.
struct EvaluateCase {
    const char *name;
    bool isBatchRecalling;
    int missCount;
    QString sessionPathForCheck;
    bool running;
    ProToolsSessionInfo info;
    ProToolsPollResult expected;
};

// A found session puts the miss count at 0 and the same path in both path fields; pathChanged is
// what tells a switch of session from a repeat.
ProToolsPollResult sessionResult(bool pathChanged, const QString &path = u"/Sessions/Song/Song.ptx"_s) {
    return ProToolsPollResult{0, u"Song"_s, path, path, 48000, 24, pathChanged};
}

class EvaluateProToolsPoll : public ::testing::TestWithParam<EvaluateCase> {};

TEST_P(EvaluateProToolsPoll, DecidesFromItsArgumentsAlone) {
    const EvaluateCase &c = GetParam();
    EXPECT_EQ(evaluateProToolsPoll(c.isBatchRecalling, c.missCount, c.sessionPathForCheck, c.running, c.info),
              c.expected);
}

// The mark appears when the new count reaches 3: a count of 1 gives 2 and no name, a count of 2
// gives 3 and the closed marker, and 7 gives 8 with the marker again. Running without a usable
// session gives an empty result, so a count of 5 falls back to 0. A change of path needs an
// earlier path to differ from, and no recall under way.
INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluateProToolsPoll,
    ::testing::Values(
        EvaluateCase{"FirstMissLeavesTheName", false, 0, {}, false, {}, {.missCount = 1}},
        EvaluateCase{"SecondMissLeavesTheName", false, 1, {}, false, {}, {.missCount = 2}},
        EvaluateCase{"ThirdMissMarksProToolsClosed", false, 2, {}, false, {},
                     {.missCount = 3, .sessionName = proToolsClosed}},
        EvaluateCase{"LaterMissesKeepTheMark", false, 7, {}, false, {},
                     {.missCount = 8, .sessionName = proToolsClosed}},
        EvaluateCase{"NotRunningIgnoresAStaleMap", false, 0, u"/a.ptx"_s, false, songInfo(), {.missCount = 1}},
        EvaluateCase{"RunningWithoutASessionResetsTheMisses", false, 5, {}, true, {}, {}},
        EvaluateCase{"ANameWithoutAPathIsNoSession", false, 2, {}, true, {u"Song"_s, {}, 48000, 24}, {}},
        EvaluateCase{"AnEmptyPathIsNoSession", false, 2, {}, true, {u"Song"_s, u""_s, 48000, 24}, {}},
        EvaluateCase{"APathWithoutANameIsNoSession", false, 2, {}, true, {{}, u"/a.ptx"_s, 48000, 24}, {}},
        EvaluateCase{"TheFirstSessionSeenIsNoChange", false, 2, {}, true, songInfo(), sessionResult(false)},
        EvaluateCase{"TheSamePathIsNoChange", false, 0, u"/Sessions/Song/Song.ptx"_s, true, songInfo(),
                     sessionResult(false)},
        EvaluateCase{"ANewPathIsAChange", false, 0, u"/Sessions/Old/Old.ptx"_s, true, songInfo(), sessionResult(true)},
        EvaluateCase{"ANewPathWhileRecallingIsNoChange", true, 0, u"/Sessions/Old/Old.ptx"_s, true, songInfo(),
                     sessionResult(false)},
        EvaluateCase{"AnEmptyNameIsStillAName", false, 0, {}, true, {u""_s, u"/a.ptx"_s, {}, {}},
                     {.sessionName = u""_s, .sessionPath = u"/a.ptx"_s, .sessionPathForCheck = u"/a.ptx"_s}},
        EvaluateCase{"UnreadRateAndDepthLeaveTheStore", false, 0, {}, true, {u"Song"_s, u"/a.ptx"_s, {}, {}},
                     {.sessionName = u"Song"_s, .sessionPath = u"/a.ptx"_s, .sessionPathForCheck = u"/a.ptx"_s}}),
    [](const ::testing::TestParamInfo<EvaluateCase> &info) { return info.param.name; });

// ---- writing a result into the store ----

// One entry per notification: the fields that changed since the one before.
class SessionChanges {
public:
    // The first snapshot is taken before listening starts, so whatever the store held earlier does
    // not count as a change. The callback holds this, so the object must stay where it was built.
    explicit SessionChanges(const std::shared_ptr<SessionInfoNotifier> &store) : store_(store), last_(snapshot()) {
        subscriptions_.listen(store, [this] {
            const QStringList now = snapshot();
            QStringList changed;
            for (qsizetype i = 0; i < now.size(); ++i) {
                if (now[i] != last_[i]) {
                    changed << fieldNames()[i];
                }
            }
            // A notification that changed none of the fields still adds an entry, an empty string.
            // An empty list therefore proves silence, not just equal values.
            entries << changed.join(u"+"_s);
            last_ = now;
        });
    }

    QStringList entries;

private:
    // The order must match that of snapshot(), because a changed value is named by its index.
    static QStringList fieldNames() {
        return {u"changedSession"_s, u"sessionPathForCheck"_s, u"sessionName"_s, u"sessionPath"_s,
                u"sessionSampleRate"_s, u"sessionSampleRateKHz"_s, u"sessionBitDepth"_s};
    }
    QStringList snapshot() const {
        return {store_->changedSession ? u"true"_s : u"false"_s, store_->sessionPathForCheck, store_->sessionName,
                store_->sessionPath, QString::number(store_->sessionSampleRate),
                QString::number(store_->sessionSampleRateKHz), store_->sessionBitDepth};
    }

    // Must stay ahead of last_, whose initialiser reads the store through snapshot(). The
    // subscriptions come last, so they are destroyed before the values their callback uses.
    std::shared_ptr<SessionInfoNotifier> store_;
    QStringList last_;
    Subscriptions subscriptions_;
};

TEST(ApplyProToolsPollResult, WritesEachChangeInTheOrderOfThePollEachNotifyingOnItsOwn) {
    const test::LogCapture log;
    auto store = std::make_shared<SessionInfoNotifier>();
    SessionChanges changes(store);
    applyProToolsPollResult(*store, sessionResult(true, u"/b.ptx"_s));

    // Six notifications for seven fields: the sample rate and its kHz form change together, so
    // they share one entry. The flag comes first, so a listener woken by it still sees the old
    // path and name.
    EXPECT_EQ(changes.entries, (QStringList{u"changedSession"_s, u"sessionPathForCheck"_s, u"sessionName"_s,
                                            u"sessionPath"_s, u"sessionSampleRate+sessionSampleRateKHz"_s,
                                            u"sessionBitDepth"_s}));
    EXPECT_EQ(store->sessionSampleRateKHz, 48.0);
    EXPECT_EQ(store->sessionBitDepth, u"24"_s);
    EXPECT_TRUE(log.contains(u"DEBUG SESSION CHANGE: real session path change detected"_s));
}

TEST(ApplyProToolsPollResult, AbsentAndEqualValuesStaySilent) {
    auto store = std::make_shared<SessionInfoNotifier>();
    // Fills the store before anyone watches, so the second result below finds equal values in it.
    applyProToolsPollResult(*store, sessionResult(false, u"/b.ptx"_s));
    // Assigned to the field itself, ahead of the watcher's first snapshot, so the change adds no
    // entry.
    store->sessionName = u"Kept"_s;
    SessionChanges changes(store);

    const test::LogCapture log;
    // This result carries a miss count and nothing else: absent values must leave the store as it
    // is, not clear it.
    applyProToolsPollResult(*store, ProToolsPollResult{.missCount = 2});
    applyProToolsPollResult(*store, ProToolsPollResult{0, u"Kept"_s, u"/b.ptx"_s, u"/b.ptx"_s, 48000, 24, false});
    EXPECT_TRUE(changes.entries.isEmpty());
    EXPECT_FALSE(store->changedSession);
    EXPECT_FALSE(log.contains(u"SESSION CHANGE"_s));
}

// ---- passes against fake DAWs ----

// Which DAWs run, as pgrep and Logic's window-title script see them.
struct Daws {
    bool proTools = false;
    bool logic = false;
    // What the title script writes to standard error.
    QString logicTitle = u"execution error: No project window. (-2700)"_s;
    // The English dialog stays up until the end of the test.
    bool englishDialogStaysUp = false;
    // pgrep can't be started.
    bool pgrepFails = false;
};

// The marker comes on the first line with ordinary error text after it, so it has to be recognised
// within a longer answer.
const QString logicInGerman = QString::fromLatin1(logicNotEnglishMarker) + u"\nexecution error"_s;

// The process runner of the run, answering like the machine in the state a test last put it in.
class Machine final : public ProcessRunner {
public:
    // Replaces all the answers at once. The rules run from special to general: a start failure is
    // laid down first to cover every pgrep, then the exact lookups, and last a plain pgrep rule
    // that finds nothing.
    void set(const Daws &daws) {
        auto fake = std::make_unique<test::FakeProcessRunner>();
        if (daws.pgrepFails) {
            fake->on(u"pgrep"_s).startFailure = u"pgrep: no such file"_s;
        }
        // Follows pgrep's convention: exit code 0 with the process ids on a match, exit code 1 and
        // no output without one.
        const auto pids = [](bool running) {
            return running ? ProcessResult{0, u"4242\n"_s, {}} : ProcessResult{1, {}, {}};
        };
        fake->on(u"pgrep"_s, QStringList{u"Pro Tools"_s}).result = pids(daws.proTools);
        fake->on(u"pgrep"_s, QStringList{u"Logic Pro"_s}).result = pids(daws.logic);
        fake->on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result = pids(daws.logic);
        fake->on(u"pgrep"_s).result = pids(false);
        // Comes before the general osascript rule, which would otherwise answer the dialog's
        // script with the window title.
        fake->onContaining(u"osascript"_s, u"set to English"_s).hangs = daws.englishDialogStaysUp;
        fake->on(u"osascript"_s).result = ProcessResult{0, {}, daws.logicTitle + u"\n"_s};
        // Earlier states are kept, not replaced, because a call that hangs, such as the English
        // dialog, may still be pending in one of them, and destroying its runner would end that
        // wait.
        states_.push_back(std::move(fake));
    }
    // Needs at least one state, so set() must have run before the first call; the fixture's
    // constructor sees to that.
    test::FakeProcessRunner &now() { return *states_.back(); }
    // Every call over every state, in order.
    std::vector<ProcessRequest> calls;

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // Recorded before it runs, so calls that hang or fail to start are counted as well. The
        // copy is needed because the request is moved on the next line.
        calls.push_back(request);
        co_return co_await now().run(std::move(request));
    }

private:
    std::vector<std::unique_ptr<test::FakeProcessRunner>> states_;
};

// The values are written as the simulator's protocol names them; the passes below expect SR_44100
// to reach the store as 44100 and Bit32Float as "32".
nlohmann::ordered_json simSession(const std::string &name, const std::string &path) {
    return {{"session",
             {{"name", name}, {"path", path}, {"sample_rate", "SR_44100"}, {"bit_depth", "Bit32Float"}}}};
}

nlohmann::ordered_json noSession() { return {{"session", nullptr}}; }

class SessionPollPass : public ::testing::Test {
protected:
    // The members, the poll among them, are built before this body runs, so the override is in
    // place for the first pass but not yet while the poll is created. The watcher comes last, so
    // nothing done here shows up in its entries.
    SessionPollPass() {
        machine.set({});
        container.overrideWith(dawServicesProvider, services);
        changes = std::make_unique<SessionChanges>(session);
    }

    // Changes the services object that the container already shares, so a test can move to another
    // simulator between two passes.
    void usePtsl(const test::PtslSim &sim) { services->ptslAddress = sim.address(); }
    void pass() { test::runTask(poll->runPass()); }
    // Recognises the dialog by its script text, since the title script goes through osascript too.
    int englishDialogs() const {
        return int(std::count_if(machine.calls.begin(), machine.calls.end(), [](const ProcessRequest &r) {
            return r.program == u"osascript"_s && r.args.join(u' ').contains(u"set to English"_s);
        }));
    }
    int pgrepCalls() const {
        return int(std::count_if(machine.calls.begin(), machine.calls.end(),
                                 [](const ProcessRequest &r) { return r.program == u"pgrep"_s; }));
    }

    // The order of these members matters: the clock and the machine come before the services built
    // from them, and the container before the stores and the poll read from it. Destruction runs
    // the other way, so the poll goes first and the log capture last.
    const test::LoggerCapture records;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    Machine machine;
    std::shared_ptr<DawServices> services = std::make_shared<DawServices>(
        DawServices{.clock = clock, .processes = machine, .ptslAddress = test::unusedLoopbackAddress()});
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<UtilityStates> utility = container.read(utilityStatesProvider);
    std::shared_ptr<SessionInfoNotifier> session = container.read(sessionInfoProvider);
    std::unique_ptr<SessionChanges> changes;
    std::shared_ptr<SessionPoll> poll = SessionPoll::create(container);
};

TEST_F(SessionPollPass, ProToolsQuitMarksTheSessionClosedOnTheThirdPassWithoutIt) {
    const test::PtslSim sim(simSession("Song", "/Sessions/Song/Song.ptx"));
    usePtsl(sim);
    machine.set({.proTools = true});
    // The first path ever seen is stored without raising changedSession, as there was no earlier
    // session to change from.
    pass();
    EXPECT_EQ(utility->daw, RunningDaw::proTools);
    EXPECT_EQ(session->sessionName, u"Song"_s);
    EXPECT_EQ(session->sessionSampleRate, 44100);
    EXPECT_EQ(session->sessionBitDepth, u"32"_s);
    EXPECT_FALSE(session->changedSession);
    EXPECT_TRUE(records.messages(pollLogger, LoggerLevel::info).contains(u"Pro Tools is running: 4242\n"_s));

    // Passes one and two without Pro Tools only raise the count, so a brief gap in detection does
    // not wipe the name.
    machine.set({});
    for (int missing = 1; missing <= 2; ++missing) {
        pass();
        EXPECT_EQ(session->sessionName, u"Song"_s) << missing;
        EXPECT_EQ(poll->missCount(), missing);
    }
    // Drops the entries of the first session, so the list shows just what the third missing pass
    // writes.
    changes->entries.clear();
    pass();
    EXPECT_EQ(session->sessionName, proToolsClosed);
    EXPECT_EQ(changes->entries, QStringList{u"sessionName"_s});
    // A fourth miss raises the count to 4 and yields the marker again, but the store already holds
    // it, so no second entry appears.
    pass();
    EXPECT_EQ(changes->entries, QStringList{u"sessionName"_s});
    EXPECT_EQ(poll->missCount(), 4);
}

TEST_F(SessionPollPass, AFailedDetectionMakesAnEmptyPassNotARepeatOfTheLastDaws) {
    // Leaves the stores as if an earlier pass had seen Pro Tools. A pass that fell back on that
    // value would make a lookup of its own and count a miss.
    utility->setCurrentDaw(RunningDaw::proTools);
    session->setSessionName(u"Song"_s);
    machine.set({.pgrepFails = true});
    changes->entries.clear();
    pass();
    EXPECT_EQ(pgrepCalls(), 1); // the detection's first lookup, and no lookup of the Pro Tools pass
    EXPECT_EQ(utility->daw, RunningDaw::proTools);
    EXPECT_EQ(poll->missCount(), 0);
    EXPECT_TRUE(changes->entries.isEmpty());
}

TEST_F(SessionPollPass, ProToolsRunningWithoutASessionResetsTheMissesAndStoresNothing) {
    const test::PtslSim sim(noSession());
    usePtsl(sim);
    // Two passes with nothing running bring the count to 2, so the reset below has something to
    // undo.
    pass();
    pass();
    ASSERT_EQ(poll->missCount(), 2);
    changes->entries.clear();

    machine.set({.proTools = true});
    pass();
    EXPECT_EQ(poll->missCount(), 0);
    EXPECT_TRUE(changes->entries.isEmpty());
    EXPECT_EQ(utility->currentDaw, Daw::protools);
}

// The parameter is whether a batch recall is under way during the second pass.
class SessionPollRecall : public SessionPollPass, public ::testing::WithParamInterface<bool> {};

TEST_P(SessionPollRecall, ANewPathIsAChangedSessionUnlessABatchSessionIsBeingRecalled) {
    const bool recalling = GetParam();
    const test::PtslSim first(simSession("Old", "/Sessions/Old/Old.ptx"));
    const test::PtslSim second(simSession("New", "/Sessions/New/New.ptx"));
    machine.set({.proTools = true});
    usePtsl(first);
    pass();
    // Makes sure an old path is stored; without one, the second session would count as the first
    // and the flag would stay down in both variants.
    ASSERT_EQ(session->sessionPathForCheck, u"/Sessions/Old/Old.ptx"_s);
    EXPECT_FALSE(session->changedSession);

    session->setIsBatchRecalling(recalling);
    usePtsl(second);
    pass();
    EXPECT_EQ(session->sessionName, u"New"_s);
    EXPECT_EQ(session->sessionPath, u"/Sessions/New/New.ptx"_s);
    EXPECT_EQ(session->sessionPathForCheck, u"/Sessions/New/New.ptx"_s);
    // A recall holds back the flag alone: name, path and check path move to the new session either
    // way. As the check path has moved as well, the same path on a later pass is no change.
    EXPECT_EQ(session->changedSession, !recalling);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionPollRecall, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "WhileRecalling" : "NotRecalling";
                         });

struct LogicCase {
    const char *name;
    QString title;
    QString expectedName;
};

// Each case gives what the title script writes to standard error and the name that the store must
// then hold.
class SessionPollLogic : public SessionPollPass, public ::testing::WithParamInterface<LogicCase> {};

TEST_P(SessionPollLogic, OnlyLogicRunningStoresItsProjectOrTheClosedMarker) {
    // Seeds a name that differs from both expected results, so a pass that stores nothing fails
    // the test.
    session->setSessionName(u"Earlier"_s);
    // One miss with nothing running, so the zero at the end shows that a pass with Logic alone
    // resets the count.
    pass();
    ASSERT_EQ(poll->missCount(), 1);
    machine.set({.logic = true, .logicTitle = GetParam().title});
    pass();
    EXPECT_EQ(utility->daw, RunningDaw::logic);
    EXPECT_EQ(utility->currentDaw, Daw::logicpro);
    EXPECT_EQ(session->sessionName, GetParam().expectedName);
    EXPECT_EQ(poll->missCount(), 0);
}

// From "Song - Tracks" the store gets "Song", without the window's suffix. An error text must turn
// into the closed marker and never be stored as a project name.
INSTANTIATE_TEST_SUITE_P(Cases, SessionPollLogic,
                         ::testing::Values(LogicCase{"AProject", u"Song - Tracks"_s, u"Song"_s},
                                           LogicCase{"NoProject", u"execution error: no window (-1719)"_s,
                                                     logicClosed}),
                         [](const ::testing::TestParamInfo<LogicCase> &info) { return info.param.name; });

TEST_F(SessionPollPass, ALogicNotInEnglishGetsTheEnglishDialogOncePerRunWithoutHoldingThePass) {
    const test::PtslSim sim(noSession());
    usePtsl(sim);
    machine.set({.logic = true, .logicTitle = logicInGerman, .englishDialogStaysUp = true});
    // The first round opens the dialog, which never answers. That all three passes return shows
    // they don't wait for it, and the later rounds must not open a second one.
    for (int round = 0; round < 3; ++round) {
        pass();
    }
    EXPECT_EQ(session->sessionName, logicClosed);
    // A fresh state with Pro Tools running too takes the path for both DAWs, which has to honour
    // the same once-per-run rule. The count covers every state, so it stays at 1 over four passes.
    machine.set({.proTools = true, .logic = true, .logicTitle = logicInGerman, .englishDialogStaysUp = true});
    pass();
    EXPECT_EQ(utility->daw, RunningDaw::both);
    EXPECT_EQ(englishDialogs(), 1);
}

TEST_F(SessionPollPass, BothRunningWithOnlyALogicProjectSwitchesToLogic) {
    const test::PtslSim sim(noSession());
    usePtsl(sim);
    machine.set({.proTools = true, .logic = true, .logicTitle = u"Song - Tracks"_s});
    const test::LogCapture log;
    pass();
    EXPECT_EQ(utility->daw, RunningDaw::both);
    EXPECT_EQ(utility->currentDaw, Daw::logicpro);
    EXPECT_EQ(session->sessionName, u"Song"_s);
    EXPECT_TRUE(log.contains(u"ppt: {}"_s));
}

TEST_F(SessionPollPass, BothRunningWithOnlyAProToolsSessionStoresItsFourValues) {
    const test::PtslSim sim(simSession("Mix", "/Sessions/Mix/Mix.ptx"));
    usePtsl(sim);
    // Starts on Logic, so ending on Pro Tools proves that the pass switched. The two passes that
    // follow find no DAW and bring the miss count to 2, which the found session must take back to
    // 0.
    utility->setDawSession(Daw::logicpro);
    pass();
    pass();
    ASSERT_EQ(poll->missCount(), 2);
    machine.set({.proTools = true, .logic = true});
    pass();
    EXPECT_EQ(utility->currentDaw, Daw::protools);
    EXPECT_EQ(session->sessionName, u"Mix"_s);
    EXPECT_EQ(session->sessionPath, u"/Sessions/Mix/Mix.ptx"_s);
    EXPECT_EQ(session->sessionSampleRate, 44100);
    EXPECT_EQ(session->sessionBitDepth, u"32"_s);
    EXPECT_EQ(poll->missCount(), 0);
    // Finding a session must not leave the store in its loading state.
    EXPECT_FALSE(session->loading);
}

TEST_F(SessionPollPass, BothRunningWithoutASessionCountsMisses) {
    const test::PtslSim sim(noSession());
    usePtsl(sim);
    machine.set({.proTools = true, .logic = true});
    // Both programs run, yet neither has anything open, so each pass counts as a miss: 1, 2, then
    // 3, where the closed marker is written just as if Pro Tools had quit.
    for (int missing = 1; missing <= 3; ++missing) {
        pass();
    }
    EXPECT_EQ(poll->missCount(), 3);
    EXPECT_EQ(session->sessionName, proToolsClosed);
}

// ---- the loop ----

// Starts the loop as the app does and notes when it has ended.
struct Started {
    explicit Started(const std::shared_ptr<SessionPoll> &poll) {
        // The lambda captures nothing and takes both values as parameters, because parameters are
        // copied into the coroutine's frame, while captures would die with the lambda at the end
        // of this statement. The returned task is dropped, which in QCoro lets the coroutine run
        // on.
        [](QCoro::Task<> loop, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            co_await std::move(loop);
            *ended = true;
        }(poll->perpetualCheckProtools(), ended);
    }
    // Shared with the coroutine, which may set it after this object has gone. It is initialised
    // before the constructor's body passes it on.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
};

TEST_F(SessionPollPass, TheLoopWaitsFiveSecondsAfterEachPassAndASecondStartReturnsAtOnce) {
    const Started loop(poll);
    // The first pass at once; the wait starts only once it has ended.
    ASSERT_TRUE(test::spinUntil([&] { return clock.nextDueIn().has_value(); }));
    EXPECT_EQ(poll->missCount(), 1);
    EXPECT_EQ(clock.delays(), std::vector<std::chrono::milliseconds>{5s});

    // The first loop is still in its wait here. A second loop that did not return at once would
    // run a pass of its own, and the count would go to 2.
    test::runTask(poll->perpetualCheckProtools());
    EXPECT_EQ(poll->missCount(), 1);

    const int afterFirst = pgrepCalls();
    // Stops one millisecond short of the five seconds. Turning the event loop gives a pass that
    // started too early the chance to show itself as a further pgrep call.
    clock.advance(4999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(pgrepCalls(), afterFirst);
    clock.advance(1ms);
    // The second delay is asked for after the second pass, so two delays mean that this pass has
    // ended and its count can be read.
    ASSERT_TRUE(test::spinUntil([&] { return clock.delays().size() == 2; }));
    EXPECT_EQ(poll->missCount(), 2);
    EXPECT_FALSE(*loop.ended);
}

TEST_F(SessionPollPass, AFailingPassIsLoggedKeepsTheMissCountAndTheNextFollows) {
    pass();
    pass();
    ASSERT_EQ(poll->missCount(), 2);
    // The third miss writes the marker, and the store's watcher fails.
    Subscriptions failing;
    // The exception leaves through the store's notification, in the middle of the pass that writes
    // the marker. The loop must catch it, log it as a warning and still take its pause.
    failing.listen(session, [] { throw Failure(u"the store broke"_s); });
    const Started loop(poll);
    ASSERT_TRUE(test::spinUntil([&] { return clock.nextDueIn().has_value(); }));
    EXPECT_EQ(records.messages(pollLogger, LoggerLevel::warning),
              QStringList{u"perpetual loop iteration error: the store broke"_s});
    // The third miss was worked out but not kept, because the pass failed while writing it. The
    // next pass can therefore count to 3 again and repeat the write.
    EXPECT_EQ(poll->missCount(), 2);

    failing.clear();
    // Emptied directly, without a notification, so the marker found below can only come from the
    // next pass.
    session->sessionName.clear();
    clock.advance(5s);
    ASSERT_TRUE(test::spinUntil([&] { return poll->missCount() == 3; }));
    EXPECT_EQ(session->sessionName, proToolsClosed);
    EXPECT_FALSE(*loop.ended);
}

TEST_F(SessionPollPass, ThePendingWaitEndsWhenThePollGoes) {
    const Started loop(poll);
    ASSERT_TRUE(test::spinUntil([&] { return clock.nextDueIn().has_value(); }));
    const int calls = pgrepCalls();

    // Lets go of the test's hold on the poll while the loop is paused. The loop must end now, not
    // when the five seconds are over.
    poll.reset();
    EXPECT_TRUE(test::spinUntil([&] { return *loop.ended; }));
    // The delay itself still runs out; no pass follows it.
    clock.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_EQ(pgrepCalls(), calls);
    // Just the first pause was ever asked for, so the loop did not go round again.
    EXPECT_EQ(clock.delays().size(), 1u);
}

// ---- a pass called off mid-wait ----

struct CalledOffCase {
    const char *name;
    // Sets up the DAWs; the call that hangs is the one the pass is waiting on.
    std::function<void(test::FakeProcessRunner &)> daws;
    // The program whose call hangs, and how many calls come before it.
    QString hanging;
    std::size_t callsBefore;
    // The container of the stores goes before the wait is called off.
    bool containerGoesFirst;
};

const auto pidsOf = [](bool running) { return running ? ProcessResult{0, u"4242\n"_s, {}} : ProcessResult{1, {}, {}}; };

// Detection sees `proTools` and `logic` once; every later call of `hanging` never answers.
std::function<void(test::FakeProcessRunner &)> hangAfterDetection(bool proTools, bool logic, QString hanging) {
    // Captures by value, because the returned function is called after the parameters have gone.
    return [=](test::FakeProcessRunner &fake) {
        auto &pro = fake.on(u"pgrep"_s, QStringList{u"Pro Tools"_s});
        pro.result = pidsOf(proTools);
        // Good for one answer. The detection uses it up, and the pass's own lookup of Pro Tools
        // then falls through to the rule that hangs.
        pro.times = 1;
        auto &log = fake.on(u"pgrep"_s, QStringList{u"Logic Pro"_s});
        log.result = pidsOf(logic);
        log.times = 1;
        // Has to come before the plain pgrep rule. When pgrep is the hanging program, this rule
        // takes its later calls; when it is osascript, later pgreps still get an answer.
        fake.on(hanging).hangs = true;
        fake.on(u"pgrep"_s).result = pidsOf(false);
    };
}

class SessionPollCalledOff : public ::testing::TestWithParam<CalledOffCase> {};

TEST_P(SessionPollCalledOff, AWaitCalledOffEndsTheLoopWithoutAWriteOrAnotherPass) {
    const test::LoggerCapture records;
    const test::LogCapture log;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    // Held by pointer, so the test can destroy it while a pass is waiting on it.
    auto runner = std::make_unique<test::FakeProcessRunner>();
    GetParam().daws(*runner);
    auto container = std::make_unique<ProviderContainer>(std::make_shared<MemoryPreferences>());
    container->overrideWith(dawServicesProvider,
                            std::make_shared<DawServices>(DawServices{
                                .clock = clock, .processes = *runner, .ptslAddress = test::unusedLoopbackAddress()}));
    // These shared pointers keep both stores alive once the container has gone, so the checks at
    // the end can still read them.
    const auto utility = container->read(utilityStatesProvider);
    const auto session = container->read(sessionInfoProvider);
    session->setSessionName(u"Song"_s);
    auto poll = SessionPoll::create(*container);
    const Started loop(poll);
    // The pass now waits on the call that hangs.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto &calls = runner->calls();
        // Skips the calls that were already answered. With two detection lookups before it, the
        // search begins at index 2, so an answered pgrep is not taken for the hanging one.
        for (std::size_t i = GetParam().callsBefore; i < calls.size(); ++i) {
            if (calls[i].program == GetParam().hanging) {
                return true;
            }
        }
        return false;
    }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(*loop.ended);
    // Read during the wait, since detection may already have switched the DAW. Writes are counted
    // from here on as well.
    const Daw daw = utility->currentDaw;
    int writes = 0;
    Subscriptions watching;
    watching.listen(utility, [&] { ++writes; });
    watching.listen(session, [&] { ++writes; });

    if (GetParam().containerGoesFirst) {
        container.reset();
    }
    // The process runner goes: its wait ends with CancelledError.
    runner.reset();
    ASSERT_TRUE(test::spinUntil([&] { return *loop.ended; }));
    // Further turns of the event loop give a late write or another pass time to happen before the
    // checks.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
    }

    EXPECT_EQ(writes, 0);
    EXPECT_EQ(utility->currentDaw, daw);
    EXPECT_EQ(session->sessionName, u"Song"_s);
    // No pause, so no further pass; nothing logged as a failure of the poll.
    EXPECT_TRUE(clock.delays().empty());
    EXPECT_TRUE(records.messages(pollLogger, LoggerLevel::warning).isEmpty());
    EXPECT_TRUE(log.messages().filter(u"process runner is gone"_s).isEmpty()) << log.messages().join(u'\n').toStdString();
}

// Four places where a pass can wait, each run with the container alive and again with the
// container gone first, which makes eight cases. Detection itself is one of them, with no call
// answered before it.
std::vector<CalledOffCase> calledOffCases() {
    const std::vector<CalledOffCase> waits = {
        {"Detection", [](test::FakeProcessRunner &fake) { fake.on(u"pgrep"_s).hangs = true; }, u"pgrep"_s, 0, false},
        {"TheProToolsCheck", hangAfterDetection(true, false, u"pgrep"_s), u"pgrep"_s, 2, false},
        {"TheLogicTitle", hangAfterDetection(false, true, u"osascript"_s), u"osascript"_s, 2, false},
        {"BothDawsTitle", hangAfterDetection(true, true, u"osascript"_s), u"osascript"_s, 2, false},
    };
    std::vector<CalledOffCase> cases = waits;
    // Taken by value, because the list is const and each copy is altered before it is moved.
    for (CalledOffCase c : waits) {
        c.containerGoesFirst = true;
        cases.push_back(std::move(c));
    }
    return cases;
}

// Every wait occurs twice under the same name, and GoogleTest needs unique names within a suite,
// hence the suffix.
INSTANTIATE_TEST_SUITE_P(Cases, SessionPollCalledOff, ::testing::ValuesIn(calledOffCases()),
                         [](const ::testing::TestParamInfo<CalledOffCase> &info) {
                             return std::string(info.param.name) +
                                    (info.param.containerGoesFirst ? "AfterTheContainerWent" : "");
                         });

// ---- bounded reads on the real process runner ----

struct HangCase {
    const char *name;
    nlohmann::json rules;
    // The pgreps that answer before the one that hangs.
    std::size_t answered;
    // The pass's own pgrep was the one killed.
    bool ownPgrepKilled;
};

// Runs real child processes through QtProcessRunner, unlike the fakes above, so that a pgrep past
// its limit is seen to be killed.
class SessionPollBounds : public ::testing::TestWithParam<HangCase> {};

TEST_P(SessionPollBounds, AHangingPgrepEndsItsPassAtTheLimitWhileTheEventLoopRuns) {
    test::FakeTools tools;
    tools.setRules({{"rules", GetParam().rules}});
    test::FakeClock clock(test::FakeClock::Mode::manual);
    // The runner measures its limits on the manual clock, so the limit can pass without the test
    // waiting for it.
    QtProcessRunner processes(clock, tools.processEnvironment());
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    const auto services = std::make_shared<DawServices>(
        DawServices{.clock = clock, .processes = processes, .ptslAddress = test::unusedLoopbackAddress()});
    container.overrideWith(dawServicesProvider, services);
    const test::LoggerCapture records;
    const auto poll = SessionPoll::create(container);

    // The event loop runs on while the pass waits: it moves the clock past the limit once the
    // hanging pgrep runs, and only then does the pass end.
    bool limitPassed = false;
    test::runTaskTurning(poll->runPass(), [&] {
        // Both conditions are needed. With two answered lookups the hanging one is the third call,
        // so more than 2 must be logged; and the next timer must be a full pgrepLimit away, which
        // shows that this lookup's limit is running. Advancing earlier could cut off a lookup that
        // was meant to answer.
        if (!limitPassed && tools.calls().size() > GetParam().answered &&
            clock.nextDueIn() == services->pgrepLimit) {
            clock.advance(services->pgrepLimit);
            limitPassed = true;
        }
    });

    EXPECT_TRUE(limitPassed);
    // Ending the pass is not enough: no process started on the way may be left running.
    for (const auto &call : tools.calls()) {
        EXPECT_FALSE(test::processAlive(call.pid)) << call.pid;
    }
    if (GetParam().ownPgrepKilled) {
        const QStringList warnings = records.messages(pollLogger, LoggerLevel::warning);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(u"Error checking Pro Tools process: "_s)) << warnings[0].toStdString();
        // Nothing is known of Pro Tools, so no miss is counted.
        EXPECT_EQ(poll->missCount(), 0);
    }
}

// Holds its answer back for a minute of real time, so a pass that ends sooner was ended by the
// limit and not by the reply.
const nlohmann::json hangingPgrep = {{"tool", "pgrep"}, {"delayMs", 60000}, {"stdout", "4242\n"}};

// In the first case detection already hangs, so the pass never reaches a check of its own. In the
// second, the two rules with a single use answer detection, and the third pgrep meets the hanging
// rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionPollBounds,
    ::testing::Values(
        HangCase{"EveryPgrep", nlohmann::json::array({hangingPgrep}), 0, false},
        // Detection sees Pro Tools alone; the pass's own check then hangs.
        HangCase{"ThePassesOwnCheck",
                 nlohmann::json::array(
                     {{{"tool", "pgrep"}, {"regex", "^Pro Tools$"}, {"times", 1}, {"stdout", "4242\n"}},
                      {{"tool", "pgrep"}, {"regex", "^Logic Pro$"}, {"times", 1}, {"exitCode", 1}},
                      hangingPgrep}),
                 2, true}),
    [](const ::testing::TestParamInfo<HangCase> &info) { return info.param.name; });

} // namespace
} // namespace kavrin
