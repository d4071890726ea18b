/*
 * Runs setRoutesNew over small lists of instruments and checks which tracks share one setRoute
 * call, in what order the calls come, and what ends a run early. DriverFixture builds the
 * instruments and gives the driver a router and a process runner that both append to one event
 * list, so a single comparison covers the routing calls and their place between the dialog
 * dismissals. The router is handed over through a factory that counts its calls, and the stop
 * token comes from the fixture's CancellationSource. Hooks and fake rules have to be set before
 * run(), because the driver runs to its end inside that call.
 */
#include "engines/daw/protools/pro_tools_routing_driver.h"

#include "base/async/errors.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "models/import/instrument.h"
#include "run_task.h"
#include "state/instrument_notifier.h"
#include "state/route_output_notifier.h"
#include "state/utility_states.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Records what the driver asks for, in one list with the dialog dismissals.
class RecordingRouter final : public TrackRouter {
public:
    explicit RecordingRouter(QStringList &events) : events_(events) {}
    QCoro::Task<RouteResult> setRoute(QString routeName, QStringList trackNames) override {
        // Recorded before the hook runs, so a route whose hook throws still appears in the events.
        events_ << u"route %1: %2"_s.arg(routeName, trackNames.join(u", "_s));
        // Counted up before the hook, which therefore sees 1 for the first route, 2 for the
        // second.
        ++routes;
        if (onRoute) {
            onRoute(routes);
        }
        co_return RouteResult{true, u"Route set successfully"_s};
    }
    QCoro::Task<> setNoOutput(QString trackName) override {
        events_ << u"no output: "_s + trackName;
        co_return;
    }
    // Called during the n-th setRoute; may throw or raise the stop flag.
    std::function<void(int)> onRoute;
    int routes = 0;

private:
    // Not owned: the list belongs to the fixture and has to outlive this object.
    QStringList &events_;
};

class DismissRecorder final : public ProcessRunner {
public:
    explicit DismissRecorder(QStringList &events) : events_(events) {}
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // The healthy rule is added on the first run and not in the constructor, so that a rule a
        // test registers beforehand is matched first.
        if (!defaultAdded_) {
            defaultAdded_ = true;
            fake.onContaining(u"osascript"_s, u"-- kavrin: cancel scroll to track"_s);
        }
        events_ << u"dismiss"_s;
        // Both limit fields are read here because the request is moved into the fake below.
        limits.push_back(request.limit);
        kinds.push_back(request.limitKind);
        co_return co_await fake.run(std::move(request));
    }
    // Rules added before the first run come before the healthy one.
    test::FakeProcessRunner fake;
    std::vector<std::optional<std::chrono::milliseconds>> limits;
    std::vector<LimitKind> kinds;

private:
    QStringList &events_;
    bool defaultAdded_ = false;
};

struct RoutedTrack {
    QString name;
    // With no value the instrument's outputRoute stays unset, which is the case of a track without
    // a route.
    std::optional<QString> route;
    bool silent = false;
};

struct DriverFixture {
    explicit DriverFixture(const std::vector<RoutedTrack> &routes) {
        for (const RoutedTrack &routed : routes) {
            Instrument::Args args;
            args.name = routed.name;
            auto track = Instrument::create(std::move(args));
            if (routed.route) {
                track->outputRoute = RouteOutput{*routed.route, u"bus"_s};
            }
            // The silence flag is stored as the text "True" or "False", not as a JSON boolean, so
            // the driver has to read it as text.
            track->info = Json{{"is_silence", routed.silent ? "True" : "False"}};
            store->tracks.push_back(track);
        }
    }

    // Declared before the two recorders, which keep a reference to it until they are destroyed.
    QStringList events;
    std::shared_ptr<InstrumentNotifier> store = std::make_shared<InstrumentNotifier>();
    std::shared_ptr<RouteOutputNotifier> outputs = std::make_shared<RouteOutputNotifier>();
    UtilityStates utilityStates;
    DismissRecorder processes{events};
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(events);
    CancellationSource stop;
    int routersMade = 0;

    // Blocks until the driver has finished. An exception that leaves the driver comes out of this
    // call, which the error test relies on.
    void run() {
        test::runTask(setRoutesNew(utilityStates, store, outputs,
                                   {processes,
                                    [this] {
                                        // Counting here shows whether the driver asked for a
                                        // router at all, which it must not do when there is
                                        // nothing to route.
                                        ++routersMade;
                                        return router;
                                    },
                                    stop.token()}));
    }
};

// Tracks are grouped by a route key, and groups keep the order in which their key first turns up.
// Kick, Bass, Snare on Bus 1, Bus 2, Bus 1 give Bus 1 with Kick and Snare, then Bus 2 with Bass.
// The key drops a leading blank and the words "Active." or "Inactive.", and setRoute receives the
// bare "Bus 1". Just the first track that isn't silent is set to no output, even when it has no
// route itself.
TEST(RoutingDriver, GroupsTracksByRouteKeyInFirstOccurrenceOrder) {
    const struct {
        const char *name;
        std::vector<RoutedTrack> tracks;
        QStringList events;
    } cases[] = {
        {"Bus 1, Bus 2, Bus 1",
         {{u"Kick"_s, u"Bus 1"_s}, {u"Bass"_s, u"Bus 2"_s}, {u"Snare"_s, u"Bus 1"_s}},
         {u"dismiss"_s, u"no output: Kick"_s, u"route Bus 1: Kick, Snare"_s, u"route Bus 2: Bass"_s, u"dismiss"_s}},
        {"state words and a leading blank share the key",
         {{u"Kick"_s, u" Active. Bus 1"_s}, {u"Snare"_s, u"Bus 1"_s}, {u"Bass"_s, u" Inactive. Bus 1"_s}},
         {u"dismiss"_s, u"no output: Kick"_s, u"route Bus 1: Kick, Snare, Bass"_s, u"dismiss"_s}},
        {"one track without a route",
         {{u"Kick"_s, std::nullopt}},
         {u"dismiss"_s, u"no output: Kick"_s, u"dismiss"_s}},
        {"silent tracks were never imported and are left alone",
         {{u"Kick"_s, u"Bus 1"_s, true}, {u"Snare"_s, u"Bus 1"_s}, {u"Room"_s, u"Bus 2"_s, true}},
         {u"dismiss"_s, u"no output: Snare"_s, u"route Bus 1: Snare"_s, u"dismiss"_s}},
        {"no imported tracks", {{u"Kick"_s, u"Bus 1"_s, true}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f(c.tracks);
        test::LogCapture log;

        f.run();

        EXPECT_EQ(f.events, c.events);
        // An empty event list stands for a run with no imported track: no dismissal and no router.
        EXPECT_EQ(f.routersMade, c.events.isEmpty() ? 0 : 1);
    }
}

// Pad has no route, so it gets a warning and does not count towards the unique routes, which stay
// at 1. Bus 10 is listed ahead of Bus 1 and also contains that name; the index logged for Bus 1 is
// 1.
TEST(RoutingDriver, LogsEachAssignmentAndTheDiagnosticIndex) {
    DriverFixture f({{u"Kick"_s, u"Bus 1"_s}, {u"Pad"_s, std::nullopt}});
    f.outputs->routeOutputs = {{u"Bus 10"_s, u"bus"_s}, {u"Bus 1"_s, u"bus"_s}};
    test::LogCapture log;

    f.run();

    for (const QString &line : {u"Starting new optimized routing implementation..."_s,
                                u"Instrument Kick assigned to route: Bus 1"_s,
                                u"Warning: Instrument Pad has no output route assigned"_s,
                                u"Found 1 unique routes to configure"_s,
                                u"Successfully configured route: Bus 1 (index: 1)"_s,
                                u"Completed new routing implementation"_s}) {
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    }
    // Two dismissals are expected, one before the routing and one after it. The size is asserted
    // because the loop below indexes both lists.
    ASSERT_EQ(f.processes.limits.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(f.processes.limits[i], std::optional<std::chrono::milliseconds>(8s));
        EXPECT_EQ(f.processes.kinds[i], LimitKind::StopWaiting) << "the limit only stops waiting";
    }
}

TEST(RoutingDriver, StopDuringTheSecondOfThreeRoutesFinishesItAndStartsNoMore) {
    DriverFixture f({{u"Kick"_s, u"Bus 1"_s}, {u"Bass"_s, u"Bus 2"_s}, {u"Vox"_s, u"Bus 3"_s}});
    // The flag goes up while the second setRoute is still running. That call returns normally, the
    // third route is not started, and the closing dismissal still happens.
    f.router->onRoute = [&](int n) {
        if (n == 2) {
            f.stop.cancel();
        }
    };

    f.run();

    EXPECT_EQ(f.events, (QStringList{u"dismiss"_s, u"no output: Kick"_s, u"route Bus 1: Kick"_s, u"route Bus 2: Bass"_s,
                                     u"dismiss"_s}));
}

// A plain Failure costs one route: it is logged and the next route follows.
// ProToolsNotInFrontError and CancelledError end the run and reach the caller. In all three cases
// the closing dismissal comes last.
TEST(RoutingDriver, ErrorsOfOneRouteAreSkippedAndAnyOtherEndStillDismisses) {
    const struct {
        const char *name;
        std::function<void(int)> onRoute;
        std::optional<QString> thrown;
        QStringList routes;
    } cases[] = {
        {"a failing route is logged and the next one follows",
         [](int n) {
             if (n == 1) {
                 throw Failure(u"boom"_s);
             }
         },
         std::nullopt, {u"route Bus 1: Kick"_s, u"route Bus 2: Bass"_s, u"route Bus 3: Vox"_s}},
        {"Pro Tools out of front routes nothing more",
         [](int n) {
             if (n == 1) {
                 throw ProToolsNotInFrontError();
             }
         },
         u"Routing stopped: Pro Tools was not in front, so no click or key press was sent."_s,
         {u"route Bus 1: Kick"_s}},
        {"a closed owner ends the run",
         [](int n) {
             if (n == 2) {
                 throw CancelledError(u"closed"_s);
             }
         },
         u"closed"_s, {u"route Bus 1: Kick"_s, u"route Bus 2: Bass"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f({{u"Kick"_s, u"Bus 1"_s}, {u"Bass"_s, u"Bus 2"_s}, {u"Vox"_s, u"Bus 3"_s}});
        f.router->onRoute = c.onRoute;
        test::LogCapture log;

        std::optional<QString> thrown;
        try {
            // The cases throw different types, so the text of whatever arrives is compared; no
            // exception leaves the optional empty.
            f.run();
        } catch (...) {
            thrown = errorText(std::current_exception());
        }

        EXPECT_EQ(thrown, c.thrown);
        // The route that threw is part of the expected list, since the router records it before
        // calling the hook.
        EXPECT_EQ(f.events, (QStringList{u"dismiss"_s, u"no output: Kick"_s} + c.routes + QStringList{u"dismiss"_s}));
        if (!c.thrown) {
            EXPECT_TRUE(log.contains(u"Error configuring route Bus 1: boom"_s));
        }
    }
}

TEST(RoutingDriver, ADismissalThatFailsOrHangsIsIgnored) {
    for (const bool hangs : {false, true}) {
        SCOPED_TRACE(hangs);
        DriverFixture f({{u"Kick"_s, u"Bus 1"_s}});
        // Registered before the run, so it wins over the healthy rule and applies to both
        // dismissals. With hangs set, the script also outlives its time limit instead of just
        // ending with exit code 1.
        auto &rule = f.processes.fake.onContaining(u"osascript"_s, u"-- kavrin: cancel scroll to track"_s);
        rule.result.exitCode = 1;
        rule.outlivesLimit = hangs;

        f.run();

        EXPECT_EQ(f.events, (QStringList{u"dismiss"_s, u"no output: Kick"_s, u"route Bus 1: Kick"_s, u"dismiss"_s}));
    }
}

} // namespace
} // namespace kavrin
