/*
 * Tests how a QueueRunner walks a queue of sessions: opening, focusing, settling, working, and
 * then ending, stopping or being cancelled. A fake driver owns the queue and writes each call to a
 * trace, the session services are lambdas that write to the same trace, and the tests compare that
 * trace with the expected order. Time comes from a manual clock, so the settle wait passes when a
 * test advances it or turns it through runUntil. Entries marked as held park their work on a gate,
 * which lets a test act in the middle of a run before release() lets the work go on.
 */
#include "features/kit/queue_runner.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "clock_turns.h"
#include "fake_clock.h"
#include "ui/shell/session_services.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// One queued session and what its work does.
struct Entry {
    QString name;
    // Set up front by a test, or by the driver once the work is done or has failed. takeSession
    // then returns nothing for the entry, so a later run passes over it.
    bool finished = false;
    QString failure; // the work fails with it
    bool cancelled = false;
    bool held = false; // the work waits until released
};

QString queuedPath(const QString &name) { return u"/Sessions/"_s + name + u".ptx"_s; }

// A driver that keeps its own queue and writes down what the runner hands it.
class FakeDriver final : public QueueRunDriver {
public:
    // Read from the live queue, so an entry pushed while a run is going counts as soon as the
    // runner asks again.
    int queueLength() const override { return int(queue.size()); }
    std::optional<QueuedSessionRef> takeSession(int index) override {
        const Entry &entry = queue[std::size_t(index)];
        if (entry.finished) {
            return std::nullopt;
        }
        return QueuedSessionRef{.sessionPath = queuedPath(entry.name), .sessionName = entry.name, .daw = Daw::protools};
    }
    bool goesOn() const override { return goes; }
    QCoro::Task<bool> runSession(int index) override {
        // A copy, not a reference: a test may push to the queue while this coroutine waits on its
        // gate, and the vector could then move its elements. It also means that a change to the
        // queued entry affects the next run and not the work already under way.
        const Entry entry = queue[std::size_t(index)];
        trace << u"work "_s + entry.name;
        ++working;
        // The high-water mark of overlapping work. It stays at 1 as long as no two sessions are
        // worked on at once.
        maxWorking = std::max(maxWorking, working);
        if (entry.held) {
            OneShot<void> gate;
            gates.push_back(gate);
            co_await gate.wait();
        }
        // Counted down before either throw below, so cancelled or failed work doesn't leave the
        // count raised.
        --working;
        if (entry.cancelled) {
            throw CancelledError(u"called off"_s);
        }
        if (!entry.failure.isEmpty()) {
            throw Failure(entry.failure);
        }
        // A stopped session stays to be done, as a resumed run finds it.
        if (!runner->activeRunStopped().value_or(false)) {
            // No answer from activeRunStopped counts as not stopped, so the entry is then marked
            // as done.
            queue[std::size_t(index)].finished = true;
        }
        co_return false;
    }
    // Marks the entry finished so that a failure isn't tried again, and returns the text the tests
    // expect in shownFailures: "B" failing with "gone" gives "B: gone".
    QString sessionFailed(int index, const QString &error) override {
        Entry &entry = queue[std::size_t(index)];
        entry.finished = true;
        trace << u"failed "_s + entry.name;
        return entry.name + u": "_s + error;
    }
    void sessionOpening(int index) override { trace << u"opening "_s + queue[std::size_t(index)].name; }
    void runEnded(bool stopped) override { trace << (stopped ? u"ended stopped"_s : u"ended"_s); }
    void runCancelled() override { trace << u"cancelled"_s; }

    void release() {
        // The list is emptied before any gate is set, because resumed work may reach another held
        // entry and push a new gate, which would upset a loop over the member itself.
        for (auto &gate : std::exchange(gates, {})) {
            gate.setValue();
        }
    }

    std::vector<Entry> queue;
    QStringList trace;
    // Not owned. The fixture sets it once the runner exists, and runSession uses it without a null
    // check.
    QueueRunner *runner = nullptr;
    bool goes = true;
    int working = 0;
    int maxWorking = 0;
    std::vector<OneShot<void>> gates;
};

class QueueRunnerTest : public ::testing::Test {
protected:
    QueueRunnerTest() {
        // Assigned after the runner was created with sessions, as member initialisers run before
        // this body. The runner therefore has to see later changes to sessions, which the
        // refused-opening test relies on too.
        sessions.openSession = [this](QString path, Daw) -> QCoro::Task<> {
            driver->trace << u"open "_s + path;
            shown = path;
            co_return;
        };
        sessions.shownSession = [this](Daw) -> QCoro::Task<QString> {
            const QString now = shown;
            co_return now;
        };
        sessions.focusZelta = [this]() -> QCoro::Task<> {
            driver->trace << u"focus"_s;
            co_return;
        };
        driver->runner = runner.get();
        runner->onFailure = [this](const QString &text) { shownFailures << text; };
    }
    // Held work would keep the run alive, so the order is stop, release, then turn until the run
    // is over. The lambdas capture this fixture and must not be called after it is gone.
    ~QueueRunnerTest() override {
        runner->stop();
        driver->release();
        runUntil([&] { return !runner->runLive(); });
    }

    void queue(std::vector<Entry> entries) { driver->queue = std::move(entries); }
    bool runUntil(const std::function<bool()> &condition) { return test::turnUntil(clock, condition, 200); }
    bool runToEnd() {
        return runUntil([&] { return !runner->runLive(); });
    }
    QStringList work() const { return driver->trace.filter(u"work "_s); }

    test::FakeClock clock{test::FakeClock::Mode::manual};
    SessionServices sessions;
    QString shown;
    std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>();
    // Declared after sessions, clock and driver because its initialiser uses all three, and
    // members are built in declaration order.
    std::shared_ptr<QueueRunner> runner = QueueRunner::create(sessions, clock, driver);
    QStringList shownFailures;
};

TEST_F(QueueRunnerTest, WalksTheQueueAndGoesOnPastAFailure) {
    struct Case {
        const char *what;
        std::vector<Entry> queue;
        QStringList work;
        QStringList failures;
    };
    const std::vector<Case> cases = {
        {"all pass", {{.name = u"A"_s}, {.name = u"B"_s}, {.name = u"C"_s}}, {u"work A"_s, u"work B"_s, u"work C"_s}, {}},
        {"one fails", {{.name = u"A"_s}, {.name = u"B"_s, .failure = u"gone"_s}, {.name = u"C"_s}},
         {u"work A"_s, u"work B"_s, u"work C"_s}, {u"B: gone"_s}},
        {"finished ones are left be", {{.name = u"A"_s, .finished = true}, {.name = u"B"_s}, {.name = u"C"_s, .finished = true}},
         {u"work B"_s}, {}},
        {"an empty queue", {}, {}, {}},
    };
    // The cases share one runner, so each one after the first also checks that a finished runner
    // can run again.
    for (const Case &c : cases) {
        driver->trace.clear();
        shownFailures.clear();
        queue(c.queue);
        startDetached(runner->run());
        ASSERT_TRUE(runToEnd()) << c.what;
        EXPECT_EQ(work(), c.work) << c.what;
        EXPECT_EQ(shownFailures, c.failures) << c.what;
        // Holds for the empty queue too: a run with nothing to do still reports its end.
        EXPECT_EQ(driver->trace.last(), u"ended"_s) << c.what;
    }
}

TEST_F(QueueRunnerTest, OpensFocusesAndSettlesBeforeTheDriverWorks) {
    queue({{.name = u"A"_s}});
    startDetached(runner->run());
    QCoreApplication::processEvents();
    EXPECT_EQ(driver->trace, (QStringList{u"opening A"_s, u"open "_s + queuedPath(u"A"_s), u"focus"_s}));
    // One millisecond short of the wait must start nothing, and the last millisecond must start
    // the work, which pins the boundary exactly.
    clock.advance(QueueRunner::kSettleWait - 1ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(work().isEmpty()) << "the DAW has not settled yet";
    clock.advance(1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(work(), QStringList{u"work A"_s});
    ASSERT_TRUE(runToEnd());
}

TEST_F(QueueRunnerTest, AnOpeningTheDawRefusesFailsOnlyThatSession) {
    sessions.openSession = [](QString, Daw) -> QCoro::Task<> { throw Failure(u"The session file is gone"_s); };
    queue({{.name = u"A"_s}, {.name = u"B"_s}});
    startDetached(runner->run());
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(work().isEmpty());
    EXPECT_EQ(shownFailures, (QStringList{u"A: The session file is gone"_s, u"B: The session file is gone"_s}));
}

TEST_F(QueueRunnerTest, AStoppedRunResumedRunsTheRestOnce) {
    queue({{.name = u"A"_s}, {.name = u"B"_s, .held = true}, {.name = u"C"_s}});
    startDetached(runner->run());
    ASSERT_TRUE(runUntil([&] { return !driver->gates.empty(); }));
    runner->stop();
    // The first run's B already waits on its gate with its own copy of the entry, so this only
    // keeps the resumed run from being held.
    driver->queue[1].held = false;
    // Resumed before the stopped run has ended: it waits for it.
    startDetached(runner->run());
    QCoreApplication::processEvents();
    EXPECT_EQ(work(), (QStringList{u"work A"_s, u"work B"_s}));
    driver->release();
    ASSERT_TRUE(runToEnd());
    // B appears twice: the stopped run left it unfinished, so the resumed run works on it again. A
    // was done and is not repeated.
    EXPECT_EQ(work(), (QStringList{u"work A"_s, u"work B"_s, u"work B"_s, u"work C"_s}));
    EXPECT_EQ(driver->trace.filter(u"ended"_s), (QStringList{u"ended stopped"_s, u"ended"_s}));
    EXPECT_EQ(driver->maxWorking, 1);
}

TEST_F(QueueRunnerTest, AStopWhileASessionOpensStartsNoWork) {
    queue({{.name = u"A"_s}, {.name = u"B"_s}});
    startDetached(runner->run());
    QCoreApplication::processEvents();
    // The clock hasn't moved, so A has been opened but is still settling when the stop arrives.
    runner->stop();
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(work().isEmpty());
    EXPECT_EQ(driver->trace.filter(u"opening"_s), QStringList{u"opening A"_s});
}

TEST_F(QueueRunnerTest, ASessionQueuedMidRunIsRun) {
    queue({{.name = u"A"_s, .held = true}});
    startDetached(runner->run());
    ASSERT_TRUE(runUntil([&] { return !driver->gates.empty(); }));
    driver->queue.push_back({.name = u"B"_s});
    driver->release();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(work(), (QStringList{u"work A"_s, u"work B"_s}));
}

TEST_F(QueueRunnerTest, ASecondStartWaitsForTheLiveRun) {
    queue({{.name = u"A"_s, .held = true}, {.name = u"B"_s}});
    startDetached(runner->run());
    ASSERT_TRUE(runUntil([&] { return !driver->gates.empty(); }));
    startDetached(runner->run());
    QCoreApplication::processEvents();
    // A second opening here would mean that the new run had started beside the held one.
    EXPECT_EQ(driver->trace.filter(u"opening"_s), QStringList{u"opening A"_s});
    driver->release();
    ASSERT_TRUE(runToEnd());
    // The second run finds both done and works on none.
    EXPECT_EQ(work(), (QStringList{u"work A"_s, u"work B"_s}));
    EXPECT_EQ(driver->trace.filter(u"ended"_s), (QStringList{u"ended"_s, u"ended"_s}));
    EXPECT_EQ(driver->maxWorking, 1);
}

TEST_F(QueueRunnerTest, ACancelledSessionEndsTheRun) {
    queue({{.name = u"A"_s, .cancelled = true}, {.name = u"B"_s}});
    startDetached(runner->run());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(work(), QStringList{u"work A"_s});
    // A cancellation ends with runCancelled as the last call instead of runEnded, and isn't shown
    // as a failure.
    EXPECT_EQ(driver->trace.last(), u"cancelled"_s);
    EXPECT_TRUE(shownFailures.isEmpty());
}

TEST_F(QueueRunnerTest, ARunWhoseDriverStopsGoingStartsNoOtherSession) {
    queue({{.name = u"A"_s}, {.name = u"B"_s}});
    startDetached(runner->run());
    QCoreApplication::processEvents();
    // Gone while A settles: A's work never starts, nor B's opening.
    driver->goes = false;
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(work().isEmpty());
    EXPECT_EQ(driver->trace.filter(u"opening"_s), QStringList{u"opening A"_s});
}

TEST_F(QueueRunnerTest, ARunStartedSoonIsLiveAtOnceAndStartsOnTheNextTurn) {
    queue({{.name = u"A"_s}});
    QObject owner;
    runner->startSoon(&owner);
    EXPECT_TRUE(runner->runLive()) << "a page made meanwhile sees the run";
    // The run counts as live before the driver has been called at all. The work begins once events
    // are turned.
    EXPECT_TRUE(driver->trace.isEmpty());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(work(), QStringList{u"work A"_s});
}

} // namespace
} // namespace kavrin
