/*
 * Drives the Import screen's bottom bar and the empty space around its list with mouse clicks,
 * then checks the import queue, the page stack, the choosers asked for and the snack bars. The
 * fixture builds a rig whose DAW calls are coroutines that count themselves and can be held or
 * made to fail. A test calls start() first if it needs other DAWs, then sets failures or gates,
 * which start() resets, and only then open(). Most bar actions finish on later turns of the event
 * loop, so their results are waited for. What a button opens depends on the detected DAW, so tests
 * that rely on it wait for detected() before pressing.
 */
#include "features/import/internal/wave_forms.h"

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "engines/services/supabase_client.h"
#include "features/kit/home_preferences.h"
#include "features/import/internal/audio_drop.h"
#include "features/import/internal/imported_track_card.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_forms_parts.h"
#include "features/kit/multi_import.h"
#include "features/routing/routing_page.h"
#include "home_rig.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "screenshot.h"
#include "services_sim.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/apple_hig_theme.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Popped and replaced routes are deleted at the next turn of the event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A loopback port nothing listens on: the screen's probe of the local server keeps failing, which
// keeps the screen out of the way of the list.
int closedPort() {
    // Listening without a port number lets the system pick a free one; the server closes as it
    // leaves this scope, which frees the port again.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Which DAWs run when the screen asks; `detectionFails` leaves the code as it was (empty).
struct RunningDaws {
    bool proTools = false;
    bool logic = false;
    bool detectionFails = false;
};

// The Import screen holding a classified list of an open Pro Tools session, with the DAW work it
// reaches faked and recorded: reading the outputs, the Logic Pro project path (which may be held
// or fail), and the marketing event.
class ImportBarUi : public ::testing::Test {
protected:
    // A test that needs other DAWs calls start() again, which replaces this rig and its stores as
    // a whole.
    void SetUp() override { start({.proTools = true}); }

    void start(RunningDaws daws) {
        // The pointer came from the rig that is replaced below; with null here, list() answers
        // null until open() sets it again.
        home = nullptr;
        outputsRead = 0;
        outputsFail = false;
        logicPathReads = 0;
        logicPathGate.reset();
        logicPathFailure.reset();
        events.clear();
        rig = std::make_unique<test::HomeRig>(closedPort());
        rig->preferences->setValue(QString::fromLatin1(homePreferenceKey::isPreferencesSet), true);
        if (daws.detectionFails) {
            // The process that looks for the DAWs can't even start, so no code gets stored. This
            // branch doesn't call runningDaws(), so the flag is set directly.
            rig->processes.on(u"pgrep"_s).startFailure = u"pgrep is missing"_s;
            rig->dawsSet = true;
        } else {
            rig->runningDaws(daws.proTools, daws.logic);
        }
        AppContext &context = rig->context;
        context.getOutputs = [this](QWidget *) -> QCoro::Task<> {
            // Counted before the throw, so a read that fails still shows up in outputsRead.
            ++outputsRead;
            if (outputsFail) {
                throw Failure(u"Failed to read Pro Tools I/O Setup"_s);
            }
            co_return;
        };
        // The coroutine reaches `this` through the closure and not through its own frame, so the
        // closure has to stay alive while a call waits at the gate.
        context.sessions.getLogicProjectPath = [this]() -> QCoro::Task<> {
            // Counted before the gate: once a test sees 1 here, it knows the bar's action has
            // started and is being held.
            ++logicPathReads;
            if (logicPathGate) {
                co_await logicPathGate->wait();
            }
            // Looked at after the gate, so a held read can still be made to fail before it is
            // released.
            if (logicPathFailure) {
                throw Failure(*logicPathFailure);
            }
            // The path is handed back through the session store and not as a result; this is the
            // value the Logic Pro cases expect as the queue entry's sessionPath.
            session()->setSessionPath(u"/Projects/Song.logicx"_s);
        };
        context.sessions.sendBrevoEvent = [this](QString token, QString name) -> QCoro::Task<> {
            // Token and name are joined by one space, so a single string comparison checks both.
            events << token + u" "_s + name;
            co_return;
        };
        // While this flag is on, neither Import nor Add to queue acts, as the "converting" check
        // shows, so it has to be off for the tests that press them.
        flow()->setConvertingToMono(false);
        session()->setSessionName(u"Song"_s);
        session()->setSessionPath(u"/Sessions/Song.ptx"_s);
        addTracks({u"Kick"_s, u"Snare"_s});
    }

    // Adds one finished mono track per name to the instrument store and the same files to the file
    // store. "Kick" becomes /stems/Kick.wav with the old name Kick.wav.
    void addTracks(const QStringList &names) {
        std::vector<InstrumentFile> files;
        for (const QString &name : names) {
            auto track = Instrument::create({.color = 0xFFE53935,
                                             .file = ExtendedFile::fromPath(u"/stems/"_s + name + u".wav"_s),
                                             .info = Json{{"duration", 12.0}, {"channels", 1}, {"is_silence", "False"}},
                                             .name = name,
                                             .oldName = name + u".wav"_s,
                                             .type = u"Drums"_s});
            // A track left unprocessed would switch Add to queue off.
            track->processed = true;
            // The rig's server port is closed, so the peaks are given here instead of being
            // fetched.
            track->samples = {0.2, 0.9, 0.4, 0.7};
            instruments()->addInstrument(track);
            files.push_back(track->file);
        }
        // Every file has its track, so no classification pass starts.
        rig->container.read(fileProvider)->addFiles(files);
    }

    // The screen shown, its list laid out.
    WaveForms *open() {
        // Returns null if the list doesn't show up in time: the expectation records the failure
        // but doesn't end the test.
        home = rig->open();
        EXPECT_TRUE(test::spinUntil([&] { return list() != nullptr; }));
        // The list builds its rows on a later turn than itself, so this turn is needed before a
        // test looks at them.
        QCoreApplication::processEvents();
        return list();
    }

    // Null before open() and whenever no list is shown, which lets tests use it as a wait
    // condition. bar() and the press helpers go through it unchecked, so they need the list on
    // screen.
    WaveForms *list() const { return home ? test::shownChild<WaveForms>(home) : nullptr; }
    ImportBottomBar &bar() const { return list()->bottomBar(); }
    void click(QWidget *widget) const { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    void pressMain() const { click(bar().mainButton()); }
    // Lets the routes that left go and the waiters on them resume.
    static void settle() {
        // Without a running event loop processEvents() leaves deferred deletes in place, hence the
        // pair. A deletion can resume a waiter that posts more work, so the pair runs several
        // times.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            flushDeletes();
        }
    }

    // These accessors read from the current rig at each call. A store pointer kept across start()
    // would belong to the rig before it.
    std::shared_ptr<InstrumentNotifier> instruments() const { return rig->container.read(instrumentNotifierProvider); }
    std::shared_ptr<SessionInfoNotifier> session() const { return rig->container.read(sessionInfoProvider); }
    std::shared_ptr<RouteOutputNotifier> routes() const { return rig->container.read(routeOutputProvider); }
    std::shared_ptr<ImportStateFlowNotifier> flow() const { return rig->container.read(importStateFlowProvider); }
    std::shared_ptr<UtilityStates> utility() const { return rig->container.read(utilityStatesProvider); }
    std::shared_ptr<ImportSessionStateNotifier> queue() const { return rig->container.read(importSessionStateProvider); }

    template <typename Page>
    Page *top() const {
        // Null when the top page is of another type, so waiting for non-null means waiting for
        // that page to open.
        return qobject_cast<Page *>(rig->navigator.top().widget);
    }
    // The detection the screen ran at start has stored its code.
    bool detected(std::optional<RunningDaw> daw) const {
        // An empty optional stands for no code stored, which is what a failed detection leaves.
        return test::spinUntil([&] { return utility()->daw == daw; });
    }

    std::unique_ptr<test::HomeRig> rig;
    Home *home = nullptr;
    int outputsRead = 0;
    bool outputsFail = false;
    int logicPathReads = 0;
    // Empty means the path read doesn't wait. A test fills it after start() and before the click,
    // then calls setValue() to let the read go on.
    std::optional<OneShot<void>> logicPathGate;
    // When set, the path read throws with this text, which then turns up in the snack bar.
    std::optional<QString> logicPathFailure;
    QStringList events;
};

// One screen goes through all the states in turn, so each check builds on the flags and names left
// by the one before. Changes to routing and session are checked without a turn of the event loop,
// while changes to tracks and flow flags need one.
TEST_F(ImportBarUi, TheBarFollowsTheListTheFlagsTheSessionAndTheRoutingSwitch) {
    open();
    struct Expect {
        QString main;
        bool mainActs;
        bool arrow;
        bool addShown;
        bool addActs;
        ImportBarStatus status;
    };
    const auto check = [&](const char *name, const Expect &e) {
        SCOPED_TRACE(name);
        ZeltaTextButton *main = bar().mainButton();
        EXPECT_TRUE(bar().isVisible());
        EXPECT_EQ(main->label(), e.main);
        EXPECT_EQ(main->isActionable(), e.mainActs);
        // The look has to agree with the behaviour: a button that doesn't act must also be drawn
        // as disabled.
        EXPECT_EQ(main->variant(), e.mainActs ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
        EXPECT_EQ(bar().buttons().main.forwardArrow, e.arrow);
        EXPECT_EQ(bar().addToQueueButton()->isVisible(), e.addShown);
        EXPECT_EQ(bar().addToQueueButton()->isActionable(), e.addActs);
        // Clear is expected to act in each state checked here, even while a pass is running.
        EXPECT_TRUE(bar().clearButton()->isActionable());
        EXPECT_EQ(bar().clearButton()->variant(), ZeltaTextButtonVariant::secondary);
        EXPECT_EQ(bar().status(), e.status);
    };
    // The first value is true while a pass is running and false once the text reports the end.
    const ImportBarStatus done{false, u"All 2 files have been processed"_s};
    check("classified, session open", {u"Import"_s, true, false, true, true, done});

    // The routing switch and the session rebuild the bar at once, without a pass of the list.
    const int passes = list()->layoutPasses();
    routes()->setRoutingActive(true);
    check("routing on", {u"Set routing outputs"_s, true, true, false, true, done});
    // The routing switch is still on here, yet a closed session wins: the label turns to Next and
    // loses its arrow. Add to queue stays hidden, as that follows the switch alone.
    session()->setSessionName(u"@@@PROTOOLSCLOSED@@@"_s);
    check("no session", {u"Next"_s, true, false, false, true, done});
    routes()->setRoutingActive(false);
    session()->setLoading(true);
    // An empty name while loading is not taken for a closed session: the label stays Import and
    // the button is off, but Add to queue still acts.
    session()->setSessionName(QString());
    check("a session being opened", {u"Import"_s, false, false, true, true, done});
    EXPECT_EQ(list()->layoutPasses(), passes);

    session()->setLoading(false);
    session()->setSessionName(u"Song"_s);
    flow()->setConvertingToMono(true);
    // A plain field that tells no listener; the turn below shows it. One marked track out of two
    // gives "1 of 2".
    instruments()->tracks[0]->hasF2m = true;
    QCoreApplication::processEvents();
    check("converting", {u"Import"_s, false, false, true, false, {true, u"Processing Stereo to Mono 1 of 2"_s}});

    flow()->setConvertingToMono(false);
    // One unfinished track is enough to stop Add to queue, while Import needs only one finished
    // track. The status still says 2, since it counts the tracks and not the processed ones.
    instruments()->tracks[1]->processed = false;
    instruments()->notifyListeners();
    QCoreApplication::processEvents();
    check("one track still pending", {u"Import"_s, true, false, true, false, done});

    flow()->setClassifying(true);
    // With no track processed Import goes off as well, and the running classification sets the
    // status text again.
    for (const auto &track : instruments()->tracks) {
        track->processed = false;
    }
    instruments()->notifyListeners();
    QCoreApplication::processEvents();
    check("nothing processed yet", {u"Import"_s, false, false, true, false, {true, u"Processed 0 of 2 tracks..."_s}});
}

// Runs each detection result on a rig of its own, so the choosers recorded belong to that case
// alone.
TEST_F(ImportBarUi, NextOpensTheChooserOfTheRunningDaw) {
    const struct {
        RunningDaws daws;
        std::optional<RunningDaw> code;
        QStringList choosers;
    } cases[] = {
        {{.proTools = true}, RunningDaw::proTools, {u"protools"_s}},
        {{.logic = true}, RunningDaw::logic, {u"logic"_s}},
        {{}, RunningDaw::none, {u"none"_s}},
        {{.proTools = true, .logic = true}, RunningDaw::both, {u"all"_s}},
        // Before any detection has stored a code, "Next" does nothing.
        {{.detectionFails = true}, std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(runningDawCode(c.code).toStdString());
        start(c.daws);
        // This marker leads to Next just as the Pro Tools one does; the chooser comes from the
        // detected DAW and not from the marker's name.
        session()->setSessionName(u"@@@LOGICCLOSED@@@"_s);
        open();
        // Next picks its chooser from the stored code, so a press before the detection is done
        // would open nothing.
        ASSERT_TRUE(detected(c.code));
        ASSERT_EQ(bar().mainButton()->label(), u"Next"_s);
        pressMain();
        QCoreApplication::processEvents();
        EXPECT_EQ(rig->choosers, c.choosers);
        EXPECT_TRUE(queue()->sessions.empty());
    }
}

// The cases share one screen, so each has to close the page it opened and wait for the list before
// the next press.
TEST_F(ImportBarUi, SetRoutingOutputsReadsTheOutputsOnlyWhenTheyAreMissing) {
    routes()->setRoutingActive(true);
    open();
    const struct {
        const char *name;
        // An entry whose name is "missing value" counts as no outputs, so it leads to a new read.
        std::vector<RouteOutput> outputs;
        bool fails;
        int reads;
    } cases[] = {
        {"no outputs yet", {}, false, 1},
        {"the DAW answered \"missing value\"", {{u"missing value"_s, u"out"_s}}, false, 1},
        {"the read fails: the page opens anyway", {}, true, 1},
        {"outputs read before", {{u"Out 1-2"_s, u"out"_s}, {u"Bus 1"_s, u"bus"_s}}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        routes()->routeOutputs = c.outputs;
        // Reset for each case, so the count compared below is that of this press only.
        outputsRead = 0;
        outputsFail = c.fails;
        pressMain();
        ASSERT_TRUE(test::spinUntil([&] { return top<RoutingPage>() != nullptr; }));
        EXPECT_EQ(outputsRead, c.reads);
        // Home and one routing page on top of it. Opening that page queues nothing, as the next
        // line checks.
        EXPECT_EQ(rig->navigator.depth(), 2);
        EXPECT_TRUE(queue()->sessions.empty());
        rig->navigator.pop();
        settle();
        // The next case clicks the bar, which exists only with a shown list.
        ASSERT_TRUE(test::spinUntil([&] { return list() != nullptr && list()->isVisible(); }));
    }
}

TEST_F(ImportBarUi, ImportQueuesTheSessionThenOpensWhatTheRunningDawCallsFor) {
    const struct {
        RunningDaws daws;
        std::optional<RunningDaw> code;
        // Follows the stored code. With no code at all the session is still queued, as Logic Pro,
        // but neither the import page nor a chooser opens.
        Daw queued;
        bool multiImport;
        QStringList choosers;
    } cases[] = {
        {{.proTools = true}, RunningDaw::proTools, Daw::protools, true, {}},
        {{.logic = true}, RunningDaw::logic, Daw::logicpro, true, {}},
        // With both or none running the app's own DAW (Pro Tools here) is queued.
        {{.proTools = true, .logic = true}, RunningDaw::both, Daw::protools, false, {u"all"_s}},
        {{}, RunningDaw::none, Daw::protools, false, {u"all"_s}},
        {{.detectionFails = true}, std::nullopt, Daw::logicpro, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(runningDawCode(c.code).toStdString());
        start(c.daws);
        open();
        ASSERT_TRUE(detected(c.code));
        pressMain();
        // The entry is added by a coroutine, which for Logic Pro first reads the project path, so
        // it isn't there yet when the click returns.
        ASSERT_TRUE(test::spinUntil([&] { return !queue()->sessions.empty(); }));
        const ZeltaSessionImport &entry = queue()->sessions[0];
        EXPECT_EQ(entry.daw, c.queued);
        // The project path is read only when the entry is queued for Logic Pro, even if Logic Pro
        // runs beside Pro Tools.
        EXPECT_EQ(logicPathReads, c.queued == Daw::logicpro ? 1 : 0);
        // The copied session data keeps the path from before the Logic Pro read; only the entry's
        // sessionPath takes the new one.
        EXPECT_EQ(entry.data.path, u"/Sessions/Song.ptx"_s);
        EXPECT_EQ(entry.sessionPath,
                  c.queued == Daw::logicpro ? u"/Projects/Song.logicx"_s : u"/Sessions/Song.ptx"_s);
        ASSERT_EQ(entry.data.tracks.size(), 2u);
        if (c.multiImport) {
            ASSERT_TRUE(test::spinUntil([&] { return top<MultiImport>() != nullptr; }));
        } else {
            // A page would get this turn to open, so a depth of 1 means Home is still alone.
            QCoreApplication::processEvents();
            EXPECT_EQ(rig->navigator.depth(), 1);
        }
        EXPECT_EQ(rig->choosers, c.choosers);
        // Importing leaves the list as it is.
        EXPECT_EQ(instruments()->tracks.size(), 2u);
    }

    // Once the import page has closed, the button acts again; the entry of the same session is
    // replaced, and the copy the queue held never saw the rename.
    start({.proTools = true});
    open();
    ASSERT_TRUE(detected(RunningDaw::proTools));
    pressMain();
    ASSERT_TRUE(test::spinUntil([&] { return top<MultiImport>() != nullptr; }));
    const quint64 firstKey = queue()->sessions[0].data.tracks[0]->key;
    // Renames the list's track after queueing. The queue must still say "Kick", and its copy
    // carries a key of its own.
    instruments()->tracks[0]->name = u"Kick In"_s;
    EXPECT_EQ(queue()->sessions[0].data.tracks[0]->name, u"Kick"_s);
    EXPECT_NE(firstKey, instruments()->tracks[0]->key);
    rig->navigator.pop();
    settle();
    ASSERT_TRUE(test::spinUntil([&] { return list() != nullptr && list()->isVisible(); }));
    pressMain();
    ASSERT_TRUE(test::spinUntil([&] { return top<MultiImport>() != nullptr; }));
    // Still one entry after the second import, now with the new name and a track key that differs
    // from the first copy's.
    ASSERT_EQ(queue()->sessions.size(), 1u);
    EXPECT_EQ(queue()->sessions[0].data.tracks[0]->name, u"Kick In"_s);
    EXPECT_NE(queue()->sessions[0].data.tracks[0]->key, firstKey);
}

// Import opens its page even when queueing throws, with the queue left empty and the reason shown
// in a snack bar over the page.
TEST_F(ImportBarUi, AFailedQueueingShowsItsSnackBarAndTheImportGoesOn) {
    start({.logic = true});
    // Set after start(), which would clear it. The tags in the text show that the message is
    // displayed as typed and not read as markup.
    logicPathFailure = u"Logic Pro <b>stopped</b> answering"_s;
    open();
    ASSERT_TRUE(detected(RunningDaw::logic));
    pressMain();
    ASSERT_TRUE(test::spinUntil([&] { return top<MultiImport>() != nullptr; }));
    EXPECT_TRUE(queue()->sessions.empty());
    QLabel *snack = shownSnackBar(&rig->navigator);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), u"Failed to add session to queue: Logic Pro <b>stopped</b> answering"_s);
    EXPECT_EQ(snack->textFormat(), Qt::PlainText);
    EXPECT_TRUE(snack->styleSheet().contains(cssColor(AppleHigTheme::defaults().errorRed)));
    // The snack bar lives for exactly 3000 ms of the rig's clock: still there at 2999, gone one
    // millisecond later. settle() lets the deletion take place.
    rig->clock.advance(2999ms);
    settle();
    EXPECT_NE(shownSnackBar(&rig->navigator), nullptr);
    rig->clock.advance(1ms);
    settle();
    EXPECT_EQ(shownSnackBar(&rig->navigator), nullptr);
}

// Tried once from each button, since a running action has to block both: its own button and the
// other one.
TEST_F(ImportBarUi, PressesWhileABarActionWaitsAreIgnored) {
    for (const bool addToQueue : {false, true}) {
        SCOPED_TRACE(addToQueue ? "Add to queue" : "Import");
        start({.logic = true});
        logicPathReads = 0;
        // Filled after start(), which resets it, and before the click, so the path read stops at
        // the gate.
        logicPathGate.emplace();
        open();
        ASSERT_TRUE(detected(RunningDaw::logic));
        ZeltaTextButton *button = addToQueue ? bar().addToQueueButton() : bar().mainButton();
        ZeltaTextButton *other = addToQueue ? bar().mainButton() : bar().addToQueueButton();
        click(button);
        // From here the first action is known to be waiting, so the clicks below do land in the
        // middle of it.
        ASSERT_TRUE(test::spinUntil([&] { return logicPathReads == 1; }));
        click(button);
        click(button);
        // Nor does the other one start while this one runs.
        click(other);
        // Gives an action that was started by mistake the chance to raise the count.
        QCoreApplication::processEvents();
        EXPECT_EQ(logicPathReads, 1);
        logicPathGate->setValue();
        // The two actions end differently: Add to queue empties the list, while Import leaves it
        // and opens its page.
        if (addToQueue) {
            ASSERT_TRUE(test::spinUntil([&] { return instruments()->tracks.empty(); }));
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return top<MultiImport>() != nullptr; }));
            // A second press that had got through would have put another page on top, or a second
            // read into the count below.
            EXPECT_EQ(rig->navigator.depth(), 2);
        }
        EXPECT_EQ(logicPathReads, 1);
        EXPECT_EQ(queue()->sessions.size(), 1u);
        logicPathGate.reset();
    }
}

TEST_F(ImportBarUi, AddToQueueQueuesClearsTheListAndOpensAFreshScreen) {
    open();
    ASSERT_TRUE(detected(RunningDaw::proTools));
    // Turns null when the old screen is deleted. `home` itself is not updated by the replacement,
    // so the new screen is taken from the navigator below.
    QPointer<Home> old = home;
    click(bar().addToQueueButton());
    ASSERT_TRUE(test::spinUntil([&] { return !queue()->sessions.empty(); }));
    // The queue fills before the screen is replaced; these turns let the old Home be deleted.
    settle();
    // Without a signed-in session there is no token to send the event with.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(queue()->sessions[0].daw, Daw::protools);
    EXPECT_EQ(queue()->sessions[0].data.tracks.size(), 2u);
    EXPECT_TRUE(instruments()->tracks.empty());
    EXPECT_TRUE(rig->container.read(fileProvider)->files.empty());
    EXPECT_TRUE(session()->sessionName.isEmpty());
    EXPECT_TRUE(session()->sessionPath.isEmpty());
    EXPECT_TRUE(old.isNull());
    // The old screen was replaced and not covered, so the depth stays 1.
    ASSERT_EQ(rig->navigator.depth(), 1);
    Home *fresh = top<Home>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->needImportDialog());
    // The fresh screen asks for the next session once its detection is done.
    EXPECT_TRUE(test::spinUntil([&] { return rig->choosers == QStringList{u"batchImport"_s}; }));
}

// Signs in against a simulated service for a real access token, then expects exactly one event
// that carries it.
TEST_F(ImportBarUi, AddToQueueSendsTheEventWithTheSignedInToken) {
    test::ServicesSim sim;
    MemorySecretStore secrets;
    SupabaseClient backend({sim.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    ASSERT_TRUE(backend.currentSession());
    // The context holds a plain pointer to a local object. It is set to null at the end because
    // the rig outlives this test body.
    rig->context.backend = &backend;
    open();
    click(bar().addToQueueButton());
    // The list is emptied only after the queueing, so the entry is expected to be there by then.
    ASSERT_TRUE(test::spinUntil([&] { return instruments()->tracks.empty(); }));
    EXPECT_EQ(events, QStringList{backend.currentSession()->accessToken + u" import_add_to_queue_clicked"_s});
    EXPECT_EQ(queue()->sessions.size(), 1u);
    rig->context.backend = nullptr;
}

// Unlike Import, a failed Add to queue stops there: same screen, same tracks, nothing queued.
// Otherwise the user would lose a list that was never saved to the queue.
TEST_F(ImportBarUi, AFailedAddToQueueLeavesTheListAndSaysWhy) {
    start({.logic = true});
    logicPathFailure = u"Logic Pro stopped answering"_s;
    open();
    ASSERT_TRUE(detected(RunningDaw::logic));
    test::LogCapture log;
    click(bar().addToQueueButton());
    // The read counts itself before it throws, so the turns below are needed for the failure to
    // reach the bar.
    ASSERT_TRUE(test::spinUntil([&] { return logicPathReads == 1; }));
    QCoreApplication::processEvents();
    flushDeletes();
    EXPECT_TRUE(queue()->sessions.empty());
    EXPECT_EQ(instruments()->tracks.size(), 2u);
    // Compares the pointers: the same Home is still on top and not a fresh one.
    EXPECT_EQ(top<Home>(), home);
    // As the routing page says it.
    QLabel *snack = shownSnackBar(&rig->navigator);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), u"Failed to add session to queue: Logic Pro stopped answering"_s);
    // The log has its own wording, "import queue", while the snack bar says "queue".
    EXPECT_TRUE(log.contains(u"ERROR: Failed to add session to import queue: Logic Pro stopped answering"_s));
    // And the button acts again.
    logicPathFailure.reset();
    click(bar().addToQueueButton());
    ASSERT_TRUE(test::spinUntil([&] { return !queue()->sessions.empty(); }));
}

TEST_F(ImportBarUi, ClearEmptiesTheWorkspace) {
    open();
    test::LogCapture log;
    click(bar().clearButton());
    // Checked without a wait: the log line and the emptied stores are there as soon as the click
    // returns. Only the list's disappearance takes further turns.
    EXPECT_TRUE(log.contains(u"Clearing session"_s));
    EXPECT_TRUE(instruments()->tracks.empty());
    EXPECT_TRUE(rig->container.read(fileProvider)->files.empty());
    EXPECT_TRUE(session()->sessionName.isEmpty());
    // Clear stays on the same page.
    EXPECT_EQ(rig->navigator.depth(), 1);
    EXPECT_TRUE(test::spinUntil([&] { return list() == nullptr; }));
}

TEST_F(ImportBarUi, ATapOnEmptySpaceEndsRenamingAndClearsTheSelection) {
    open();
    // Each track carries two separate marks, a field and a setter-backed state. A tap on empty
    // space has to clear both, on each track.
    const auto markAll = [&] {
        for (const auto &track : instruments()->tracks) {
            track->selected = true;
            track->setIsSelected(true);
        }
    };
    const auto anyMarked = [&] {
        // True if either mark is left on at least one track, so a toggle of the first row alone
        // still leaves this true.
        return std::any_of(instruments()->tracks.begin(), instruments()->tracks.end(),
                           [](const auto &track) { return track->selected || track->isSelected(); });
    };
    markAll();
    // A row takes its own tap (a Cmd-tap toggles that row alone), and so does the import-more box.
    QTest::mouseClick(list()->rows()[0], Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_TRUE(anyMarked());
    // An empty answer stands for a file picker closed without a choice, so the click adds no
    // files.
    rig->dialogs.answers.push_back(std::nullopt);
    click(list()->importMoreFooter());
    EXPECT_TRUE(anyMarked());

    QWidget *background = list()->listBackground();
    ImportMoreFooter *footer = list()->importMoreFooter();
    // A point 30 px under the middle of the import-more box, in the background's coordinates. The
    // check below makes sure it still lies inside the background, or the click would prove
    // nothing.
    const QPoint below = footer->mapTo(background, QPoint(footer->width() / 2, footer->height() + 30));
    ASSERT_LT(below.y(), background->height());
    const int passes = list()->layoutPasses();
    QTest::mouseClick(background, Qt::LeftButton, {}, below);
    EXPECT_FALSE(anyMarked());
    // Clearing the selection has to lead to a new layout pass, or the rows would go on showing
    // their old marks.
    EXPECT_TRUE(test::spinUntil([&] { return list()->layoutPasses() > passes; }));

    // The headers are no button either.
    markAll();
    // The headers lie on the background, and a tap on them has to count as one on empty space.
    QTest::mouseClick(list()->columnHeaders(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(anyMarked());
}

TEST_F(ImportBarUi, TheImportMoreBoxOpensTheFilePicker) {
    open();
    ImportMoreFooter *footer = list()->importMoreFooter();
    ASSERT_TRUE(footer->isVisible());
    EXPECT_EQ(footer->height(), ImportMoreFooter::kHeight);
    EXPECT_EQ(footer->text(), u"Import more tracks or drag and drop here"_s);
    // 25 px under the last row, the headers 20 px over the first.
    const QList<TrackRow *> rows = list()->rows();
    ASSERT_EQ(rows.size(), 2);
    QWidget *background = list()->listBackground();
    // Both helpers measure in the background's coordinates, so widgets with different parents can
    // be compared.
    const auto top = [&](QWidget *widget) { return widget->mapTo(background, QPoint()).y(); };
    const auto bottom = [&](QWidget *widget) { return top(widget) + widget->height(); };
    EXPECT_EQ(top(footer) - bottom(rows[1]), 25);
    const QList<QLabel *> headers = list()->columnHeaders()->findChildren<QLabel *>();
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0]->text(), u"Imported"_s);
    EXPECT_EQ(headers[1]->text(), u"Processed"_s);
    EXPECT_EQ(top(rows[0]) - bottom(headers[0]), 20);
    // "Processed" stands over the right half, which starts past the arrow.
    QWidget *arrow = rows[0]->arrow();
    // The arrow's right edge plus the gap is where the processed half begins; the heading may be
    // off by 1 px for rounding.
    const int rightHalf = arrow->mapTo(background, QPoint(arrow->width(), 0)).x() + TrackRow::kHalfGap;
    EXPECT_NEAR(headers[1]->mapTo(background, QPoint()).x(), rightHalf, 1);
    EXPECT_NEAR(headers[0]->mapTo(background, QPoint()).x(),
                rows[0]->importedCard()->mapTo(background, QPoint()).x(), 1);

    rig->dialogs.answers.push_back(std::nullopt);
    click(footer);
    // The picker was asked exactly once, and the next line checks that it was limited to the audio
    // extensions.
    ASSERT_TRUE(test::spinUntil([&] { return rig->dialogs.askedExtensions.size() == 1; }));
    EXPECT_EQ(rig->dialogs.askedExtensions[0], audioFileExtensions());
}

TEST_F(ImportBarUi, ScreenshotOfTheListWithItsBar) {
    test::InstalledTheme theme;
    start({.proTools = true});
    // Removes the Kick and Snare that start() put in, files included, so the five stems below are
    // the whole list.
    instruments()->clearInstruments();
    rig->container.read(fileProvider)->clearFiles();
    const struct {
        QString file;
        QString name;
        quint32 colour;
        bool silent;
        // The number of hits drawn into the waveform; 0 goes with the silent stem and gives flat
        // peaks.
        int hits;
    } stems[] = {
        {u"KICK_IN.wav"_s, u"Kick In"_s, 0xFFE53935, false, 32},
        {u"snr top.wav"_s, u"Snare Top"_s, 0xFFE53935, false, 16},
        {u"Bass DI.wav"_s, u"Bass DI"_s, 0xFFFDD835, false, 4},
        {u"room_silent.wav"_s, u"Room"_s, 0xFF8E8E93, true, 0},
        {u"leadvox.wav"_s, u"Lead Vox"_s, 0xFF8E24AA, false, 3},
    };
    std::vector<InstrumentFile> files;
    for (const auto &stem : stems) {
        auto track = Instrument::create(
            {.color = stem.colour,
             .file = ExtendedFile::fromPath(u"/stems/"_s + stem.file),
             .info = Json{{"duration", 192.4}, {"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24},
                          {"is_silence", stem.silent ? "True" : "False"}},
             .name = stem.name,
             .oldName = stem.file,
             .type = u"Drums"_s});
        track->processed = true;
        std::vector<double> peaks;
        for (int i = 0; i < 600; ++i) {
            // Runs from 0 to 1 once per hit. With 32 hits over 600 points a hit takes 18.75
            // points: point 18 gives 0.96, point 19 starts the next hit at about 0.013.
            const double phase = stem.hits == 0 ? 0 : std::fmod(i * stem.hits / 600.0, 1.0);
            // Each hit starts between 0.55 and 1.0 and fades to about 0.018 of that (e to the
            // power -4); the sine varies the heights.
            peaks.push_back(stem.hits == 0 ? 0.0 : std::exp(-phase * 4.0) * (0.55 + 0.45 * std::abs(std::sin(i * 0.37))));
        }
        track->samples = WavePeaks(peaks);
        instruments()->addInstrument(track);
        files.push_back(track->file);
    }
    rig->container.read(fileProvider)->addFiles(files);
    // Sized before open(), so the screen is first laid out at the width of the picture.
    rig->navigator.resize(1000, 720);
    open();
    QCoreApplication::processEvents();

    const QList<TrackRow *> rows = list()->rows();
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // A silent track shows no arrow, so only the fourth row, "Room", expects false.
        EXPECT_EQ(rows[i]->arrow()->isShown(), !stems[i].silent) << i;
    }
    // The silent row's arrow paints nothing; the others paint theirs.
    const auto inked = [](QWidget *widget) {
        const QImage image = widget->grab().toImage();
        int lit = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Adds 1 for each pixel that is not fully transparent and is lighter than 120 of
                // 255, so a dark background doesn't count as ink.
                lit += qAlpha(image.pixel(x, y)) > 0 && image.pixelColor(x, y).lightness() > 120;
            }
        }
        return lit;
    };
    EXPECT_EQ(inked(rows[3]->arrow()), 0);
    // Names and file names come from outside: never markup.
    for (TrackRow *row : rows) {
        EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(row->fileLabel()->textFormat(), Qt::PlainText);
    }
    EXPECT_GT(inked(rows[0]->arrow()), 0);
    EXPECT_EQ(bar().mainButton()->label(), u"Import"_s);
    EXPECT_TRUE(bar().mainButton()->isActionable());
    EXPECT_TRUE(bar().addToQueueButton()->isActionable());
    EXPECT_EQ(bar().status().text, u"All 5 files have been processed"_s);
    test::saveScreenshot(rig->navigator, u"kavrin-import-bar.png"_s);

    // Scrolled to its end, the list shows its last row and the box that imports more above the
    // floating bar, whatever the window's height.
    for (const int height : {720, 560, 900}) {
        SCOPED_TRACE(height);
        // The bar floats over the list, so the room kept free at the end has to hold at each
        // height. 560 leaves the least space, 900 the most.
        rig->navigator.resize(1000, height);
        QCoreApplication::processEvents();
        auto *scroll = list()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // The maximum is read after the resize was processed, since it changes with the window's
        // height.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        auto *footer = list()->findChild<ImportMoreFooter *>();
        ASSERT_NE(footer, nullptr);
        // The bar's top edge in the list's coordinates. The bottom edges of the box and of the
        // last row are mapped the same way and may touch it but not pass it.
        const int barTop = bar().mapTo(list(), QPoint()).y();
        EXPECT_LE(footer->mapTo(list(), QPoint(0, footer->height())).y(), barTop);
        const QList<TrackRow *> shown = list()->rows();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_LE(shown.back()->mapTo(list(), QPoint(0, shown.back()->height())).y(), barTop);
    }
}

} // namespace
} // namespace kavrin
