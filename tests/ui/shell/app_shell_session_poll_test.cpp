#include "engines/daw/daw_services.h"
#include "engines/daw/session_poll.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "shell_fixture.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/placeholder_page.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A shell made again after a sign-out finds the poll of the run still writing the run's stores.
TEST(AppShellSessionPoll, AShellMadeAfterTheFirstWasDestroyedStillSeesUpdates) {
    test::FakeProcessRunner daws;
    const auto pids = [](bool running) {
        return running ? ProcessResult{0, u"4242\n"_s, {}} : ProcessResult{1, {}, {}};
    };
    // Pro Tools is gone; Logic runs with a project, from the second round of pgrep on.
    const auto once = [](test::FakeProcessRunner::Rule &rule, ProcessResult result) {
        rule.result = std::move(result);
        rule.times = 1;
    };
    once(daws.on(u"pgrep"_s, QStringList{u"Pro Tools"_s}), pids(false));
    once(daws.on(u"pgrep"_s, QStringList{u"Logic Pro"_s}), pids(false));
    daws.on(u"pgrep"_s, QStringList{u"Pro Tools"_s}).result = pids(false);
    daws.on(u"pgrep"_s, QStringList{u"Logic Pro"_s}).result = pids(true);
    daws.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result = pids(true);
    daws.on(u"pgrep"_s).result = pids(false);
    daws.on(u"osascript"_s).result = ProcessResult{0, {}, u"Song - Tracks\n"_s};

    test::FakeClock clock(test::FakeClock::Mode::manual);
    test::ShellFixture fixture;
    fixture.container.overrideWith(dawServicesProvider,
                                   std::make_shared<DawServices>(DawServices{.clock = clock, .processes = daws}));
    // The Import screen reads the DAWs at its start too; the scripted answers are for the poll.
    fixture.context.screens.home = [](AppContext &, bool) -> QWidget * { return new PlaceholderPage(u"Home"_s); };
    // What the app puts in its context.
    fixture.context.perpetualCheckProtools = [&fixture](QWidget *) { startSessionPoll(fixture.container); };
    const auto utility = fixture.container.read(utilityStatesProvider);
    const auto session = fixture.container.read(sessionInfoProvider);
    const auto poll = fixture.container.read(sessionPollProvider);

    {
        AppShell first(fixture.context);
        ASSERT_TRUE(test::spinUntil([&] { return clock.nextDueIn().has_value(); }));
        EXPECT_EQ(utility->daw, RunningDaw::none);
        EXPECT_EQ(poll->missCount(), 1);
    }

    AppShell second(fixture.context);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.delays().size(), 1u);

    clock.advance(5s);
    ASSERT_TRUE(test::spinUntil([&] { return clock.delays().size() == 2; }));
    EXPECT_EQ(utility->daw, RunningDaw::logic);
    EXPECT_EQ(utility->currentDaw, Daw::logicpro);
    EXPECT_EQ(session->sessionName, u"Song"_s);
}

// Signed in with a Pro Tools session open: the shell's first pass reads it at once, so the app
// bar never says no session is open for the poll's first 5 s.
TEST(AppShellSessionPoll, TheOpenProToolsSessionIsReadAtOnceWhenTheShellStarts) {
    test::PtslSim sim(test::simSessions("/Sessions/Song/Song.ptx", nlohmann::ordered_json::array(), {}));
    test::FakeProcessRunner daws;
    daws.on(u"pgrep"_s, QStringList{u"Pro Tools"_s}).result = ProcessResult{0, u"4242\n"_s, {}};
    daws.on(u"pgrep"_s).result = ProcessResult{1, {}, {}};
    test::FakeClock clock(test::FakeClock::Mode::manual);
    test::ShellFixture fixture;
    fixture.container.overrideWith(
        dawServicesProvider,
        std::make_shared<DawServices>(DawServices{.clock = clock, .processes = daws, .ptslAddress = sim.address()}));
    fixture.context.screens.home = [](AppContext &, bool) -> QWidget * { return new PlaceholderPage(u"Home"_s); };
    fixture.context.perpetualCheckProtools = [&fixture](QWidget *) { startSessionPoll(fixture.container); };
    const auto session = fixture.container.read(sessionInfoProvider);

    // The clock never moves: no wait of the poll ever ends, so only a read at once finds it.
    AppShell shell(fixture.context);
    ASSERT_TRUE(test::spinUntil([&] { return session->sessionName == u"Song"_s; }, 30s)) << session->sessionName.toStdString();
    EXPECT_EQ(session->sessionPath, u"/Sessions/Song/Song.ptx"_s);
}

} // namespace
} // namespace kavrin
