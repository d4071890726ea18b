#include "app/app_quit.h"

#include "app/manager_watchdog.h"
#include "base/async/detached.h"
#include "base/async/one_shot.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/session_poll.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// What the app's detached work uses, made before the quit as the start-up makes it. Its going
// notes how much of that work was still running then.
struct Services {
    explicit Services(const DetachedWork &work) : work(work) {
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"ZeltaManager"_s}).result = ProcessResult{0, u"77\n"_s, {}};
        processes.on(u"pgrep"_s).result = ProcessResult{1, {}, {}};
        processes.on(u"osascript"_s).result = ProcessResult{0, {}, u"\n"_s};
        container.overrideWith(dawServicesProvider, daw);
    }
    ~Services() { runningAtTheEnd = work.running(); }

    const DetachedWork &work;
    static inline int runningAtTheEnd = -1;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    std::shared_ptr<DawServices> daw = std::make_shared<DawServices>(DawServices{.clock = clock, .processes = processes});
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
};

// The quit ends the app's own loops (parked on the clock), a step in a child process that takes
// no token, and a one-shot report, all before the services they use go; nothing waits in real time.
TEST(AppQuit, EveryListedDetachedTaskEndsBeforeTheServicesGo) {
    test::LogCapture log;
    DetachedWork work;
    Services::runningAtTheEnd = -1;
    {
        Services services(work);
        // The session poll and the manager watchdog, as the app starts them.
        startSessionPoll(services.container);
        startDetached(managerZeltaManager(ManagerWatchdog{.processes = services.processes,
                                                          .clock = services.clock,
                                                          .home = u"/Users/me"_s,
                                                          .executablePath = u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s,
                                                          .openManager = [](QString) -> QCoro::Task<> { co_return; },
                                                          .stop = detachedWorkToken()}));
        // A child process still running at the quit, which ends on its own a turn later.
        OneShot<void> answer;
        services.processes.on(u"defaults"_s).heldUntil = answer;
        startDetached(services.processes.run(ProcessRequest{u"defaults"_s, {u"read"_s}, {}, std::nullopt,
                                                            LimitKind::StopWaiting}));
        ASSERT_TRUE(test::spinUntil([&] { return services.clock.delays().size() >= 2; }));
        ASSERT_EQ(work.running(), 3);

        QTimer::singleShot(0, qApp, [answer]() mutable {
            QCoreApplication::quit();
            answer.setValue();
        });
        // The grace runs on a clock of its own, moved on only by a guard that a passing run never
        // meets: work that does not end then fails the test instead of holding it.
        test::FakeClock grace(test::FakeClock::Mode::manual);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&grace] { grace.advance(3s); });
        guard.start(20s);
        EXPECT_EQ(runUntilQuit(work, grace, 3s), 0);
        EXPECT_EQ(work.running(), 0);
    }
    EXPECT_EQ(Services::runningAtTheEnd, 0);
    EXPECT_FALSE(log.contains(u"had not ended"_s));
}

} // namespace
} // namespace kavrin
