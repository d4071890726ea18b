#include "engines/daw/daw_outputs.h"

#include "base/async/process_runner.h"
#include "engines/daw/protools/pro_tools_language.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "run_task.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/utility_states.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The stand-in run's Pro Tools (tools/standins/fake_osascript/pro-tools.json) answers every
// outputs read through the real osascript stand-in with its small demo set.
class DawOutputsWithStandIn : public ::testing::Test {
protected:
    DawOutputsWithStandIn() {
        std::ifstream rules(KAVRIN_STANDIN_RULES_DIR "/pro-tools.json");
        tools.setRules(nlohmann::json::parse(rules));
        // The override has to be in place before dawOutputsProvider is first read, since that
        // provider is built from these services.
        container.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                         .clock = clock,
                                                         .processes = processes,
                                                         .ptslAddress = u"127.0.0.1:1"_s,
                                                         .applications = applications.path(),
                                                     }));
        container.read(utilityStatesProvider)->setDawSession(Daw::protools);
    }

    // Gives each route as its type and display name, such as "bus Reverb"; a route without a type
    // shows as "?" and so fails the comparison visibly.
    static QStringList entries(const std::vector<RouteOutput> &routes) {
        QStringList result;
        for (const RouteOutput &route : routes) {
            result << route.type.value_or(u"?"_s) + u" "_s + route.getDisplayName();
        }
        return result;
    }

    // Declared first because processes takes its environment from tools. The container comes last,
    // so it is destroyed before the clock and runner its services were given.
    test::FakeTools tools;
    test::StandInProcesses processes{tools.processEnvironment()};
    // Manual: the scripts' 20 s limit never runs out while the stand-in answers.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    QTemporaryDir applications;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
};

TEST_F(DawOutputsWithStandIn, EveryProToolsReadGetsTheDemoOutputsAndBuses) {
    const QStringList outputs{u"out Main Out"_s, u"out Cue Mix"_s};
    const QStringList buses{u"bus Drum Bus"_s, u"bus Vocal Bus"_s, u"bus Reverb"_s};
    const QStringList hardware{u"out Analog 1-2"_s, u"out Analog 3-4"_s};
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(DawOutputs &, ProviderContainer &)> read;
        bool exportList;
        QStringList expected;
    };
    // The same name can change type between reads: Main Out is an "out" for the import but a "bus"
    // for both export reads, where the Analog pairs are the outs.
    const Case cases[] = {
        {"import",
         [](DawOutputs &o, ProviderContainer &c) {
             return o.getOutputs(nullptr, c.read(utilityStatesProvider), c.read(routeOutputProvider),
                                 c.read(instrumentNotifierProvider));
         },
         false, outputs + buses},
        {"export", [](DawOutputs &o, ProviderContainer &c) { return o.getOutputsExport(c); }, true,
         hardware + QStringList{u"bus Main Out"_s, u"bus Cue Mix"_s, u"bus Drum Bus"_s, u"bus Vocal Bus"_s,
                                u"bus Reverb"_s}},
        {"export settings",
         [](DawOutputs &o, ProviderContainer &c) {
             return o.getOutputsExportSettings(nullptr, c.read(utilityStatesProvider), c.read(routeOutputProvider));
         },
         true,
         hardware + QStringList{u"bus Main Out"_s, u"bus Cue Mix"_s, u"bus Drum Bus"_s, u"bus Vocal Bus"_s,
                                u"bus Reverb"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto routes = container.read(routeOutputProvider);
        // The cases share one container, so both lists are emptied to keep an earlier case's
        // entries from passing for this one's.
        routes->routeOutputs.clear();
        routes->routeOutputsExport.clear();
        test::runTask(c.read(*container.read(dawOutputsProvider), container));
        EXPECT_EQ(entries(c.exportList ? routes->routeOutputsExport : routes->routeOutputs), c.expected);
    }
}

} // namespace
} // namespace kavrin
