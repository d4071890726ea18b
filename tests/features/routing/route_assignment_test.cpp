/*
 * Checks how tracks on the routing page get their destinations from their instrument classes. Two
 * tests take the deciding functions alone: which output a class route names, and whether a track
 * belongs to a class. The others run the whole assignment over the stores of a provider container,
 * which the tests fill and then inspect. When no outputs are there yet, the assignment looks again
 * every two seconds on a manual clock, so a test decides when each check happens. The task belongs
 * to a scope standing for the page, and ending that scope ends the wait.
 */
#include "features/routing/internal/route_assignment.h"

#include "base/async/task_scope.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "run_task.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Builds outputs in the given order, which matters because both the number match and the fallback
// take the first that fits. A name containing "Bus", in that exact case, gets the kind "bus", any
// other "out".
std::vector<RouteOutput> outputsNamed(const QStringList &names) {
    std::vector<RouteOutput> outputs;
    for (const QString &name : names) {
        outputs.push_back({name, name.contains(u"Bus"_s) ? u"bus"_s : u"out"_s});
    }
    return outputs;
}

// An exact display name is looked for among all outputs first; only then does the bus number
// decide, in list order. For "Bus 3 Drums" nothing matches exactly, "Bus 3-4" is not bus 3, and
// "Bus 3 (Stereo)" is taken although a plain "Bus 3" follows.
TEST(RouteAssignment, AClassRouteResolvesByDisplayNameThenByBusNumber) {
    const struct {
        const char *name;
        QStringList outputs;
        QString route;
        QString chosen; // empty: none
    } cases[] = {
        {"the display name matches exactly", {u"Active. Bus 3"_s, u"Bus 30"_s}, u"Bus 3"_s, u"Active. Bus 3"_s},
        {"Bus 30 is not Bus 3", {u"Bus 30"_s, u"Bus 3 (Stereo)"_s}, u"Bus 3"_s, u"Bus 3 (Stereo)"_s},
        {"an exact name anywhere wins over a prefix", {u"Bus 3 (Stereo)"_s, u"Bus 3"_s}, u"Bus 3"_s, u"Bus 3"_s},
        {"by number, the first output that fits either way",
         {u"Bus 3-4"_s, u"Bus 3 (Stereo)"_s, u"Bus 3"_s}, u"Bus 3 Drums"_s, u"Bus 3 (Stereo)"_s},
        {"by number, an exact name after a near miss", {u"Bus 3-4"_s, u"Bus 3"_s}, u"Bus 3 Drums"_s, u"Bus 3"_s},
        {"the exact name is case-sensitive and so is the pattern", {u"Out 1-2"_s, u"Bus 3"_s}, u"bus 3"_s, {}},
        {"the number must end at a word boundary", {u"Bus 30"_s, u"Bus 3"_s}, u"Bus 3x"_s, {}},
        {"a state word and a blank are not part of the name", {u" Inactive. Out 1-2"_s}, u"Out 1-2"_s, u" Inactive. Out 1-2"_s},
        {"a route naming nothing", {u"Out 1-2"_s, u"Bus 1"_s}, u"Reverb"_s, {}},
        {"an empty route", {u"Out 1-2"_s}, QString(), {}},
    };
    for (const auto &c : cases) {
        const auto found = resolveClassRoute(outputsNamed(c.outputs), c.route);
        // A missing result becomes an empty string and so equals the cases that expect none. The
        // stored name is compared, state word included, not the display name that was matched.
        EXPECT_EQ(found ? found->name : QString(), c.chosen) << c.name;
    }
}

// The type "KICK" fits the first class through its name "Kick" and the second through its type id
// "kick". The track's own name does not count: "Kick In" equals a type's label, yet without a type
// the track matches nothing.
TEST(RouteAssignment, ATrackMatchesByClassNameOrTypeIdIgnoringCase) {
    const InstrumentClass named({.id = u"k"_s, .name = u"Kick"_s});
    const InstrumentClass typed({.id = u"drums"_s, .types = {{u"kick"_s, u"Kick In"_s}}, .name = u"Drums"_s});
    auto track = Instrument::create({.name = u"Kick In"_s});
    EXPECT_FALSE(trackMatchesClass(*track, named)) << "a track without a type belongs to no class";
    track->instrumentType = u"KICK"_s;
    EXPECT_TRUE(trackMatchesClass(*track, named));
    EXPECT_TRUE(trackMatchesClass(*track, typed));
    track->instrumentType = u"snare"_s;
    EXPECT_FALSE(trackMatchesClass(*track, typed));
}

// The stores of a session on the routing page, time on a manual clock.
class RouteAssignmentRun : public ::testing::Test {
protected:
    // Passing no type gives a track that belongs to no class. The type is set before the track
    // enters the store.
    std::shared_ptr<Instrument> addTrack(const QString &name, std::optional<QString> type) {
        auto track = Instrument::create({.name = name});
        track->instrumentType = std::move(type);
        instruments->addInstrument(track);
        return track;
    }

    // Runs the assignment for the page whose work `owner` holds; it may stay waiting on the clock.
    QCoro::Task<> start(const TaskScope &owner) {
        // The token ties the task to the owner, so destroying the owner's scope stops a waiting
        // run.
        return checkAndSetOutToInstrument(providers, clock, owner.token(), [this] { ++rebuilds; });
    }
    // The scope ends with this function, so it suits only runs that finish without waiting. A
    // failed assertion here leaves this function but not the test that called it.
    void run() {
        TaskScope page;
        auto task = start(page);
        ASSERT_TRUE(task.isReady()) << "outputs are there, so nothing waits";
    }

    // A dash stands for no destination, so a missing route shows up as a readable mismatch.
    static QString destination(const std::shared_ptr<Instrument> &track) {
        return track->outputRoute ? track->outputRoute->name : u"-"_s;
    }

    // Declared first because the three stores below are read from it; the assignment gets this
    // same container and so works on the same stores.
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<InstrumentNotifier> instruments = providers.read(instrumentNotifierProvider);
    std::shared_ptr<InstrumentClassNotifier> classes = providers.read(instrumentProvider);
    std::shared_ptr<RouteOutputNotifier> routes = providers.read(routeOutputProvider);
    test::FakeClock clock{test::FakeClock::Mode::manual};
    int rebuilds = 0;
};

// Classes are gone through in order and a later match that resolves replaces what an earlier pass
// set. The first output, "Out 1-2", is the fallback for tracks still without a destination.
TEST_F(RouteAssignmentRun, TheLastMatchingClassThatResolvesWinsAndTheRestFallBackToTheFirstOutput) {
    routes->addAllRouteOutputs(outputsNamed({u"Out 1-2"_s, u"Bus 1"_s, u"Bus 3 (Stereo)"_s}));
    classes->setInstrumentClasses({
        InstrumentClass({.id = u"drums"_s, .types = {{u"kick"_s, u"Kick"_s}}, .name = u"Drums"_s, .routeOutput = u"Nowhere"_s}),
        InstrumentClass({.id = u"low"_s, .types = {{u"kick"_s, u"Kick"_s}, {u"bass"_s, u"Bass"_s}}, .name = u"Low"_s,
                         .routeOutput = u"Bus 3"_s}),
        InstrumentClass({.id = u"vox"_s, .name = u"Vox"_s, .routeOutput = u"Bus 1"_s}),
    });
    const auto kick = addTrack(u"Kick"_s, u"KICK"_s);
    const auto vox = addTrack(u"Lead"_s, u"vox"_s);
    const auto pad = addTrack(u"Pad"_s, std::nullopt);
    const auto handMarked = addTrack(u"Bass"_s, u"bass"_s);
    // Its type fits the class Low, whose route resolves, so the mark alone keeps that route away.
    // The empty destination is still filled by the fallback.
    handMarked->routeSet = true;

    test::LogCapture log;
    run();

    // Kick: Drums names no output, Low resolves "Bus 3" by number. Pad has no class at all.
    EXPECT_EQ(destination(kick), u"Bus 3 (Stereo)"_s);
    EXPECT_EQ(destination(vox), u"Bus 1"_s);
    EXPECT_EQ(destination(pad), u"Out 1-2"_s);
    // Hand-marked without a destination: the fallback, never a class route.
    EXPECT_EQ(destination(handMarked), u"Out 1-2"_s);
    // The run leaves the mark as it found it, so what it assigns itself stays open to change by a
    // later run.
    for (const auto &track : {kick, vox, pad, handMarked}) {
        EXPECT_EQ(track->routeSet, track == handMarked) << track->name.toStdString();
    }
    EXPECT_EQ(rebuilds, 2);
    // Every fallback lands in the first class's pass, so its line names the first class's route.
    QStringList fallbacks;
    // Keeps each line from "Routing: " on, so anything logged in front of it does not matter.
    for (const QString &line : log.messages()) {
        if (line.contains(u"Routing: "_s)) {
            fallbacks << line.mid(line.indexOf(u"Routing: "_s));
        }
    }
    const QString arrow = QString(QChar(0x2014));
    // Kick and Lead are listed although they end on a bus: they got the fallback in the first pass
    // and a later class replaced it. The lines follow the order in which the tracks were added.
    EXPECT_EQ(fallbacks, (QStringList{
                             u"Routing: no bus matched \"Nowhere\" for Kick "_s + arrow + u" falling back to Out 1-2"_s,
                             u"Routing: no bus matched \"Nowhere\" for Lead "_s + arrow + u" falling back to Out 1-2"_s,
                             u"Routing: no bus matched \"Nowhere\" for Pad "_s + arrow + u" falling back to Out 1-2"_s,
                             u"Routing: no bus matched \"Nowhere\" for Bass "_s + arrow + u" falling back to Out 1-2"_s,
                         }));
}

// The mark, not the presence of a destination, protects a choice from the next run.
TEST_F(RouteAssignmentRun, AHandChosenDestinationOutlivesASecondRun) {
    routes->addAllRouteOutputs(outputsNamed({u"Out 1-2"_s, u"Bus 1"_s, u"Bus 2"_s}));
    classes->setInstrumentClasses({InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s, .routeOutput = u"Bus 1"_s})});
    const auto kick = addTrack(u"Kick"_s, u"drums"_s);
    const auto snare = addTrack(u"Snare"_s, u"drums"_s);
    run();
    ASSERT_EQ(destination(kick), u"Bus 1"_s);

    kick->outputRoute = RouteOutput{u"Bus 2"_s, u"bus"_s};
    kick->routeSet = true;
    // Same destination as the other track but without the mark, which is the one difference
    // between the two before the second run.
    snare->outputRoute = RouteOutput{u"Bus 2"_s, u"bus"_s};
    run();
    EXPECT_EQ(destination(kick), u"Bus 2"_s);
    EXPECT_TRUE(kick->routeSet);
    // Not chosen by hand: the class route comes back.
    EXPECT_EQ(destination(snare), u"Bus 1"_s);
}

// Outputs are present, so the run ends at once; it is the missing classes that keep even the
// fallback from being given.
TEST_F(RouteAssignmentRun, WithoutClassesNothingIsAssignedNotEvenTheFallback) {
    routes->addAllRouteOutputs(outputsNamed({u"Out 1-2"_s}));
    const auto kick = addTrack(u"Kick"_s, u"drums"_s);
    int notified = 0;
    Subscriptions subscriptions;
    // Listening starts after the track was added, so the count covers the run alone.
    subscriptions.listen(instruments, [&] { ++notified; });
    run();
    EXPECT_FALSE(kick->outputRoute);
    EXPECT_EQ(notified, 0);
}

// Seen on the clock: checks at 2 s and 4 s find nothing, the outputs arrive at 5 s, and the check
// at 6 s assigns them and ends the task.
TEST_F(RouteAssignmentRun, OutputsArrivingLaterAreAssignedAtTheNextCheck) {
    classes->setInstrumentClasses({InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s, .routeOutput = u"Bus 1"_s})});
    const auto kick = addTrack(u"Kick"_s, u"drums"_s);
    TaskScope page;
    auto task = start(page);
    clock.advance(2s);
    clock.advance(2s);
    EXPECT_FALSE(task.isReady());
    // Stops halfway between two checks, so the outputs arrive while a wait is running.
    clock.advance(1s);
    routes->addAllRouteOutputs(outputsNamed({u"Out 1-2"_s, u"Bus 1"_s}));
    EXPECT_FALSE(kick->outputRoute) << "nothing before the next check";
    clock.advance(1s);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(destination(kick), u"Bus 1"_s);
    // The waits began at 0, 2 and 4 s; the check at 6 s found outputs and began no other.
    EXPECT_EQ(clock.delays(), (std::vector<std::chrono::milliseconds>{2s, 2s, 2s}));

    // That run is over: outputs changed later are not applied by it.
    routes->addAllRouteOutputs(outputsNamed({u"Bus 1 (Stereo)"_s}));
    clock.advance(10s);
    EXPECT_EQ(destination(kick), u"Bus 1"_s);
}

// The scope is held by a pointer so that the test can destroy it in the middle of a wait.
TEST_F(RouteAssignmentRun, ClosingThePageDuringTheWaitEndsTheTask) {
    classes->setInstrumentClasses({InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s, .routeOutput = u"Bus 1"_s})});
    const auto kick = addTrack(u"Kick"_s, u"drums"_s);
    auto page = std::make_unique<TaskScope>();
    auto task = start(*page);
    clock.advance(2s);
    // One wait began at the start and one after the check at 2 s, so the task now sits in the
    // second.
    ASSERT_EQ(clock.delays().size(), 2u);
    page.reset();
    // The wait ends at once, not at the next check.
    EXPECT_TRUE(test::spinUntil([&] { return task.isReady(); }));
    // Nothing is left pending on the clock either: the wait was withdrawn, not just ignored.
    EXPECT_EQ(clock.nextDueIn(), std::nullopt);
    // With this output the class route would resolve, so a task still alive would give the track a
    // destination during the next ten seconds.
    routes->addAllRouteOutputs(outputsNamed({u"Bus 1"_s}));
    clock.advance(10s);
    EXPECT_EQ(clock.delays().size(), 2u) << "no wait after the page went";
    EXPECT_FALSE(kick->outputRoute);
}

} // namespace
} // namespace kavrin
