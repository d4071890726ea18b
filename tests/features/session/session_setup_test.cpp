/*
 * Follows setSession from a screen without an open session to the end of its wait, on a clock the
 * test moves by hand. Screen wires a context whose session answer depends on a flag and whose
 * outputs and focus callbacks append to one list, so their order can be compared. Each case starts
 * the coroutine, may delete the widget while it waits, then opens the session and advances the
 * clock.
 */
#include "features/session/internal/session_setup.h"

#include "engines/daw/daw_services.h"
#include "engines/daw/session_setup.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "features/session/session_needs.h"
#include "ui/shell/app_context.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const Json songInfo = {
    {"session_name", "Song"}, {"session_path", "/Sessions/Song/Song.ptx"}, {"sample_rate", 48000}, {"bit_depth", 24}};

// Pro Tools answers without a session until `sessionOpen`; outputs and focus are noted in order.
struct Screen {
    // The lambdas below capture this, so a Screen has to stay where it was built.
    Screen() {
        context.providers.overrideWith(dawServicesProvider, services);
        context.providers.overrideWith(
            sessionSetupViewModelProvider, std::make_shared<SessionSetupViewModel>([this]() -> QCoro::Task<Json> {
                co_return sessionOpen ? songInfo : Json::object();
            }));
        context.getOutputs = [this](QWidget *view) -> QCoro::Task<> {
            steps << (view == widget ? u"outputs"_s : u"outputs elsewhere"_s);
            co_return;
        };
        context.sessions.focusZelta = [this]() -> QCoro::Task<> {
            steps << u"focus"_s;
            co_return;
        };
        standIns.wire(context);
    }

    // Starts setSession and notes its end.
    void start(bool getOuts) {
        // The screen is a parameter because the lambda object is gone when this call returns,
        // while the suspended coroutine still uses its frame.
        [](Screen &screen, bool getOuts) -> QCoro::Task<> {
            co_await setSession(screen.widget, sessionNeeds(screen.context), getOuts);
            screen.ended = true;
        }(*this, getOuts);
    }

    bool sessionOpen = false;
    bool ended = false;
    QStringList steps;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    // Built from clock and processes, so it has to come after them.
    std::shared_ptr<DawServices> services =
        std::make_shared<DawServices>(DawServices{.clock = clock, .processes = processes});
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    test::StandInServices standIns;
    AppContext context{providers};
    // Has no parent: the test deletes it, during the wait or at the end of the case.
    QWidget *widget = new QWidget;
};

TEST(SetSessionOnAScreen, AfterTheSessionReadsOutputsWhileTheScreenLivesThenFocusesTheApp) {
    // Closing the screen drops the outputs but not the focus; without getOuts neither runs.
    const struct {
        const char *name;
        bool getOuts;
        bool screenClosedMeanwhile;
        QStringList steps;
    } cases[] = {
        {"outputs and focus", true, false, {u"outputs"_s, u"focus"_s}},
        {"the screen closed while waiting", true, true, {u"focus"_s}},
        {"without getOuts", false, false, {}},
        {"without getOuts, the screen closed", false, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.start(c.getOuts);
        EXPECT_FALSE(screen.ended);
        EXPECT_TRUE(screen.providers.read(sessionInfoProvider)->loading);
        if (c.screenClosedMeanwhile) {
            delete screen.widget;
            // The end of the case deletes it again, and deleting null does nothing.
            screen.widget = nullptr;
        }
        screen.sessionOpen = true;
        // No turn of the event loop follows before the check, so the coroutine has to finish
        // inside this call.
        screen.clock.advance(std::chrono::seconds(2));
        ASSERT_TRUE(screen.ended);
        EXPECT_EQ(screen.steps, c.steps);
        const auto session = screen.providers.read(sessionInfoProvider);
        EXPECT_FALSE(session->loading);
        EXPECT_EQ(session->sessionName, u"Song"_s);
        delete screen.widget;
    }
}

} // namespace
} // namespace kavrin
