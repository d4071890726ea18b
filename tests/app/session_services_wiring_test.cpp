/*
 * Runs the session services as the app wires them, with a fake process runner, a manual clock and
 * preferences in memory. One test reads the script handed to osascript when the program is brought
 * to the front. The other sends marketing events, first to an address that must be refused and
 * then to the simulated website, and checks what arrived, what was counted and what the log shows.
 */
#include "app/session_services_wiring.h"
#include "engines/daw/daw_services.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "run_task.h"
#include "services_sim.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/shell/app_context.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The fakes are declared before the context that refers to them, so they are destroyed after it.
// The provider override is in place before appSessionServices runs, which keeps the services on
// the fake processes.
struct WiredRun {
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};

    WiredRun() {
        providers.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock, .processes = processes, .executablePath = u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s}));
        context.clock = &clock;
        context.sessions = appSessionServices(context);
    }
};

TEST(SessionServicesWiring, FocusBringsTheRunningProgramToTheFrontAndNeverFails) {
    // An exit code of 1 stands for a refused script. The task must still complete normally, since
    // an exception would come out of runTask and fail the test.
    for (const int exitCode : {0, 1}) {
        SCOPED_TRACE(exitCode);
        WiredRun run;
        run.processes.on(u"osascript"_s).result = ProcessResult{exitCode, {}, u"not allowed"_s};
        test::runTask(requireService(run.context.sessions.focusZelta, "focusZelta")());
        ASSERT_EQ(run.processes.calls().size(), 1u);
        // value(1) gives an empty string when there are too few arguments, so a wrong call fails
        // the expectations instead of reading out of range.
        const QString script = run.processes.calls()[0].args.value(1);
        EXPECT_TRUE(script.startsWith(u"-- kavrin: focus\n"_s));
        EXPECT_TRUE(script.contains(u"tell application \"Kavrin\" to activate"_s)) << script.toStdString();
    }
}

TEST(SessionServicesWiring, MarketingEventsGoOnlyToTheWebsiteOfTheRun) {
    test::ServicesSim sim;
    WiredRun run;
    run.context.endpoints.standInWebsite = sim.url();
    test::LogCapture log;
    // The installation's defaults are https; a plain-http address that is not the run's stand-in
    // never sees the token.
    run.context.linkGlobals.domainName = u"http://kavrin.app"_s;
    // The refused send is logged and its task still completes; nothing is thrown to the caller.
    test::runTask(requireService(run.context.sessions.sendBrevoEvent, "sendBrevoEvent")(u"secret-token"_s, u"import_clicked"_s));
    EXPECT_TRUE(log.contains(u"Error event: "_s));
    EXPECT_EQ(sim.brevoEvents().size(), 0u);

    run.context.linkGlobals.domainName = sim.url();
    test::runTask(run.context.sessions.sendBrevoEvent(u"secret-token"_s, u"import_clicked"_s));
    ASSERT_EQ(sim.brevoEvents().size(), 1u);
    EXPECT_EQ(sim.brevoEvents()[0]["authorization"], "Bearer secret-token");
    // Both calls used the same event name and both are counted, so the preference holds 2 although
    // a single event reached the simulator.
    EXPECT_EQ(run.providers.preferences()->value(u"import_clicked"_s), QVariant(2));
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"secret-token"_s));
}

} // namespace
} // namespace kavrin
