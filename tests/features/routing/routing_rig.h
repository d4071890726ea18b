/*
 * Sets up and drives the routing page for tests without a real DAW or real servers. The
 * constructor scripts the fake tools, wires the screens and fills the stores, all before any page
 * exists; tests then add tracks and call open(), which builds the page from that state. Afterwards
 * they look at the outcome through the stores, the recorded script calls and events, and the
 * navigator's top page. Destruction first waits for running processes, then takes the members down
 * in reverse order of declaration.
 */
#pragma once

#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/session_reads.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/posthog_client.h"
#include "counting_process_runner.h"
#include "fake_clock.h"
#include "fake_file_dialogs.h"
#include "fake_tools.h"
#include "import_screen_wiring.h"
#include "run_task.h"
#include "features/routing/internal/routing_instrument_list.h"
#include "features/routing/routing_page.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "standin_processes.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "widget_harness.h"
#include "stand_in_services.h"

#include <QApplication>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace kavrin::test {

// The routing page over a plain first page on the import navigator, with an open Pro Tools
// session of classified tracks and the import outputs read. What the DAW is asked goes to
// fake-osascript (the Logic Pro project path answers "/Projects/Song.logicx"); time runs on a
// manual clock; the session choosers and marketing events are recorded.
struct RoutingRig {
    static int closedPort() {
        // Listening without a port number lets the system pick a free one. The server closes when
        // it goes out of scope, so the number returned is one that was just free and that nothing
        // here listens on.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();
    }

    RoutingRig() {
        // The answer is put on stderr as a file URL with a trailing slash and newline, so the code
        // that reads the project path has to turn it into a plain path.
        tools.setRules({{"rules",
                         nlohmann::json::array({{{"tool", "osascript"},
                                                 {"contains", "-- kavrin: logic project path"},
                                                 {"stderr", "file:///Projects/Song.logicx/\n"}}})}});
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so
        // this function must not be replaced while one of its tasks is suspended.
        context.sessions.getLogicProjectPath = [this]() -> QCoro::Task<> { co_await getLogicProjectPath(container); };
        context.sessions.sendBrevoEvent = [this](QString token, QString name) -> QCoro::Task<> {
            // Token and name are joined by one space: "abc" and "Opened" are recorded as "abc
            // Opened".
            events << token + u' ' + name;
            co_return;
        };
        wireImportScreens(container, context,
                          {.clock = clock,
                           .processes = processes,
                           .applications = folder.path(),
                           .localServerPort = closedPort(),
                           .dialogs = dialogs,
                           .analytics = analytics,
                           .manager = manager,
                           .standIns = standIns,
                           .choosers = choosers});
        navigator.resize(1000, 700);

        // The running DAW and the current DAW are separate fields of different types; a test that
        // moves to another DAW has to change both to keep them in agreement.
        utility()->daw = RunningDaw::proTools;
        utility()->currentDaw = Daw::protools;
        session()->setSessionName(QStringLiteral("Song"));
        session()->setSessionPath(QStringLiteral("/Sessions/Song.ptx"));
        routes()->setRoutingActive(true);
        routes()->addAllRouteOutputs({{QStringLiteral("Out 1-2"), QStringLiteral("out")},
                                      {QStringLiteral("Bus 1"), QStringLiteral("bus")},
                                      {QStringLiteral("Bus 2"), QStringLiteral("bus")}});
    }

    std::shared_ptr<Instrument> addTrack(const QString &name, quint32 color = 0xFFE53935) {
        // For "Kick" the name is "Kick" and the old name "Kick.wav". The silence flag is the
        // string "False", not a JSON boolean.
        auto track = Instrument::create({.color = color,
                                         .info = nlohmann::json{{"channels", 2}, {"sample_rate", 48000},
                                                                {"bit_depth", 24}, {"is_silence", "False"}},
                                         .name = name,
                                         .oldName = name + QStringLiteral(".wav")});
        // Set before the track is added, so the store never holds it unprocessed.
        track->processed = true;
        instruments()->addInstrument(track);
        return track;
    }

    // The page on top of the navigator, shown.
    RoutingPage *open() {
        // A bare widget is enough here: it gives the navigator a page to fall back to when the
        // routing page leaves.
        auto *first = new QWidget;
        first->setObjectName(QStringLiteral("importScreen"));
        navigator.push(first);
        page = new RoutingPage(routingPageNeeds(context));
        navigator.push(page);
        showForInput(navigator);
        // Handles the events pending after the show; it does not wait for longer work the page has
        // started.
        QCoreApplication::processEvents();
        return page;
    }

    // The runs the page started end before the rig goes.
    ~RoutingRig() { spinUntil([&] { return processes.inFlight() == 0; }); }

    // Needs open() first, as the page pointer is null until then.
    QList<RoutingRow *> rows() const { return page->list()->rows(); }
    std::vector<bool> selection() const {
        std::vector<bool> selected;
        // Read from the store rather than the rows, in store order: three tracks with only the
        // second selected give false, true, false.
        for (const auto &track : instruments()->tracks) {
            selected.push_back(track->isSelected());
        }
        return selected;
    }
    template <typename Page>
    Page *top() const {
        // Null when the top page is of another type, so a test can also use it to check which page
        // is showing.
        return qobject_cast<Page *>(navigator.top().widget);
    }
    // The osascript steps run, by the name each script opens with.
    QStringList scripts() const {
        QStringList names;
        // Kept in call order with repeats, so a test can check both the sequence and how often a
        // script ran.
        for (const auto &call : tools.calls()) {
            if (call.tool == QStringLiteral("osascript")) {
                names << scriptNameOf(call.args);
            }
        }
        return names;
    }
    // Lets the routes that left go and the waiters on them resume.
    static void settle() {
        // Deferred deletes are sent explicitly because processEvents() alone may leave them queued
        // outside a running event loop. Several rounds let work posted by one deletion or resumed
        // waiter be handled in the next.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::shared_ptr<InstrumentNotifier> instruments() const { return container.read(instrumentNotifierProvider); }
    std::shared_ptr<InstrumentClassNotifier> classes() const { return container.read(instrumentProvider); }
    std::shared_ptr<RouteOutputNotifier> routes() const { return container.read(routeOutputProvider); }
    std::shared_ptr<SessionInfoNotifier> session() const { return container.read(sessionInfoProvider); }
    std::shared_ptr<UtilityStates> utility() const { return container.read(utilityStatesProvider); }
    std::shared_ptr<ImportSessionStateNotifier> queue() const { return container.read(importSessionStateProvider); }

    QTemporaryDir folder;
    FakeTools tools;
    // Takes its environment from the tools, so it must be declared after them; the counting runner
    // below wraps it and supplies the in-flight count the destructor waits on.
    test::StandInProcesses realProcesses{tools.processEnvironment()};
    CountingProcessRunner processes{realProcesses};
    mutable ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    FakeClock clock{FakeClock::Mode::manual};
    FakeFileDialogs dialogs;
    PostHogClient analytics{PostHogOptions{.host = QStringLiteral("http://127.0.0.1:9"), .apiKey = QStringLiteral("k")},
                            clock};
    ManagerClient manager{QStringLiteral("http://127.0.0.1:9"), clock};
    // The rest of what the Import page uses, for the one the routing page brings back.
    StandInServices standIns;
    QStringList choosers;
    QStringList events;
    RoutingPage *page = nullptr;
    // Last, so the pages go before what they use.
    Navigator navigator{&context.importNavigatorKey};
};

} // namespace kavrin::test
