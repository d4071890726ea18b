#include "features/session/session_dialogs.h"

#include "engines/daw/daw_detection.h"
#include "engines/daw/session_setup.h"
#include "features/session/internal/session_flows.h"
#include "local_server_child.h"
#include "models/batch/zelta_session.h"
#include "models/export/export_data_model.h"
#include "models/export/multiple_audio_format_model.h"
#include "models/import/extended_file.h"
#include "screenshot.h"
#include "session_chooser_rig.h"
#include "state/file_notifier.h"
#include "state/route_output_notifier.h"
#include "state/session_queue_notifier.h"

#include <QFile>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kavrin {
namespace {

// A flow that times out runs dozens of real stand-in processes first; a slow or sanitized build
// needs far more than the usual guard for them.
constexpr std::chrono::seconds kFlowToTimeOut{120};

using namespace Qt::StringLiterals;
using PlainJson = nlohmann::json;
using test::ChooserRig;

const QString name15 = u"Fifteen Chars!!"_s;
const QString name16 = u"Sixteen Chars!!!"_s;
const QString name30 = u"A project name of thirty chars"_s;
const QString name31 = u"A project name of thirty-one ch"_s;

TEST(SessionChooserContent, TitleAndTilesFollowTheMemberAndWhatTheStoresHold) {
    using K = SessionChooserKind;
    const QString create = u"Create new Pro Tools session"_s;
    const QString createLogic = u"Create new Logic Pro project"_s;
    const QString openAny = u"Open existing session or project"_s;
    const QString openSession = u"Open existing session"_s;
    const struct {
        const char *name;
        K kind;
        ChooserFacts facts;
        QString title;
        QStringList tiles;
    } cases[] = {
        {"general, nothing read", K::all, {.daw = RunningDaw::both}, u"Select your session or project"_s,
         {openAny, create, createLogic}},
        {"general, both read", K::all, {.daw = RunningDaw::both, .proToolsName = u"Song"_s, .logicName = u"Mix"_s},
         u"Select your session or project"_s,
         {u"Current Pro Tools session: Song"_s, u"Current Logic Pro session: Mix"_s, openAny, create, createLogic}},
        {"no DAW", K::none, {.daw = RunningDaw::none, .storedName = u"Song"_s}, u"Select your session or project"_s,
         {openAny, create, createLogic}},
        {"Logic, 31 characters", K::logicPro, {.daw = RunningDaw::logic, .storedName = name31},
         u"Select your Logic Pro project"_s,
         {u"Current project: "_s + name31.left(30) + u"..."_s, u"Open existing project"_s, createLogic}},
        {"Logic with both DAWs running", K::logicPro, {.daw = RunningDaw::both, .storedName = name30},
         u"Select your Logic Pro project"_s, {u"Current project: "_s + name30, u"Open existing project"_s, createLogic}},
        {"Logic not running, Logic installed", K::logicPro,
         {.daw = RunningDaw::none, .protoolsSet = false, .storedName = u"@@@LOGICCLOSED@@@"_s}, u"Logic Pro is not running"_s,
         {u"Open existing project"_s}},
        {"Pro Tools, 16 characters", K::proTools, {.daw = RunningDaw::proTools, .isProtoolsRunning = true, .storedName = name16},
         u"Select your Pro Tools session"_s,
         {u"Current session: "_s + name16.left(15) + u"..."_s, openSession, create}},
        {"Pro Tools, 15 characters", K::proTools, {.daw = RunningDaw::proTools, .isProtoolsRunning = true, .storedName = name15},
         u"Select your Pro Tools session"_s, {u"Current session: "_s + name15, openSession, create}},
        {"Pro Tools not running", K::proTools, {.daw = RunningDaw::none, .storedName = name15}, u"Pro Tools is not running"_s,
         {openSession, create}},
        {"Pro Tools closed its session", K::proTools,
         {.daw = RunningDaw::proTools, .isProtoolsRunning = true, .storedName = u"@@@PROTOOLSCLOSED@@@"_s},
         u"Select your Pro Tools session"_s, {openSession, create}},
        {"Pro Tools chooser, Logic installed", K::proTools,
         {.daw = RunningDaw::logic, .isProtoolsRunning = true, .protoolsSet = false, .storedName = u"Mix"_s},
         u"Select your Pro Tools session"_s, {u"Current session: Logic Pro"_s, openSession}},
        {"print queue", K::proToolsBatch, {.daw = RunningDaw::proTools, .isProtoolsRunning = true, .storedName = name16},
         u"Select your Pro Tools session"_s,
         {u"Current session: "_s + name16.left(15) + u"..."_s, openSession, u"Print queue"_s}},
        {"print queue, Logic installed", K::proToolsBatch,
         {.daw = RunningDaw::logic, .isProtoolsRunning = true, .protoolsSet = false, .storedName = u"Mix"_s},
         u"Select your Pro Tools session"_s, {u"Current session: Logic Pro"_s, openSession}},
        {"import queue in Pro Tools", K::proToolsBatchImport, {.daw = RunningDaw::proTools, .storedName = name16},
         u"Select your Pro Tools session"_s,
         {u"Current session: "_s + name16.left(15) + u"..."_s, create, openSession, u"Import queue"_s}},
        {"import queue in Logic, Logic installed", K::proToolsBatchImport,
         {.daw = RunningDaw::logic, .protoolsSet = false, .storedName = u"@@@LOGICCLOSED@@@"_s},
         u"Select your Logic Pro project"_s, {u"Create Logic Pro project"_s, openSession}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooserTitle(c.kind, c.facts), c.title);
        QStringList labels;
        for (const ChooserTile &tile : chooserTiles(c.kind, c.facts)) {
            labels << tile.label;
        }
        EXPECT_EQ(labels, c.tiles);
    }
}

TEST(SessionChoosers, AGoneCallerGetsNoChooserButTheNoDawOneStillShows) {
    const struct {
        const char *name;
        ChooserRig::Chooser chooser;
        bool shows;
    } cases[] = {
        {"general", sessionDialogAll, false},
        {"Logic Pro", sessionDialogLogicPro, false},
        {"Pro Tools", sessionDialogProTools, false},
        {"print queue", sessionDialogProToolsBatch, false},
        {"import queue", sessionDialogProToolsBatchImport, false},
        {"no DAW", sessionDialogNone, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChooserRig rig;
        test::showForInput(rig.window);
        rig.openFrom(c.chooser, nullptr);
        if (c.shows) {
            ASSERT_TRUE(rig.waitForChooser());
            EXPECT_FALSE(rig.closed());
        } else {
            EXPECT_TRUE(rig.closed());
            EXPECT_EQ(rig.chooser(), nullptr);
            EXPECT_TRUE(rig.tools.calls().empty()) << "nothing is read for a chooser that won't show";
        }
    }
}

// The import queue's chooser asked for by the Import screen, when the user goes to Export while it
// reads the session, does not come up over Export: it waits until the Import screen is in front.
TEST(SessionChoosers, AChooserWhoseScreenWasLeftWaitsForItToComeBack) {
    ChooserRig rig(test::simSessions("/Sessions/Song A/Song A.ptx", PlainJson::array(), {}));
    rig.utility()->setCurrentDaw(RunningDaw::proTools);
    // The shell's modules: the Import screen and the Export screen, one shown at a time.
    auto *modules = new QStackedWidget;
    auto *importScreen = new QWidget;
    auto *home = new QWidget(importScreen);
    modules->addWidget(importScreen);
    modules->addWidget(new QWidget);
    rig.root->push(modules);
    rig.show();
    rig.openFrom(sessionDialogProToolsBatchImport, home);
    modules->setCurrentIndex(1);
    // The chooser has read the session it would show; the Export screen stays uncovered.
    ASSERT_TRUE(test::spinUntil([&] { return rig.session()->sessionPath == u"/Sessions/Song A/Song A.ptx"_s; }));
    for (int turn = 0; turn < 20; ++turn) {
        QTest::qWait(0);
    }
    EXPECT_EQ(rig.chooser(), nullptr);
    EXPECT_FALSE(rig.closed());

    modules->setCurrentIndex(0);
    EXPECT_TRUE(rig.waitForChooser());
}

// The Pro Tools chooser reads the session ptsl-sim has open before it shows it; a press outside
// leaves it, the close button closes it.
TEST(SessionChoosers, TheProToolsChooserShowsTheSessionItReadAndClosesOnlyByItsButton) {
    ChooserRig rig(test::simSessions("/Sessions/Song A/Song A.ptx", PlainJson::array(), {}));
    rig.open(sessionDialogProTools);
    ASSERT_TRUE(rig.waitForChooser());
    EXPECT_EQ(rig.chooser()->title(), u"Select your Pro Tools session"_s);
    EXPECT_EQ(rig.tileLabels(), (QStringList{u"Current session: Song A"_s, u"Open existing session"_s,
                                             u"Create new Pro Tools session"_s}));
    EXPECT_TRUE(rig.utility()->isProtoolsRunning);
    EXPECT_EQ(rig.session()->sessionPath, u"/Sessions/Song A/Song A.ptx"_s);
    EXPECT_EQ(rig.session()->sessionSampleRate, 48000);
    EXPECT_EQ(rig.session()->getSessionBitDepth(), 24);
    EXPECT_EQ(rig.callsOf(u"pgrep"_s).front(), QStringList{u"Pro Tools"_s});
    test::saveScreenshot(*rig.chooser(), u"kavrin-session-chooser.png"_s);

    QTest::mouseClick(rig.chooser(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(0);
    ASSERT_NE(rig.chooser(), nullptr);
    EXPECT_TRUE(rig.chooser()->isOpen());
    QTest::mouseClick(rig.chooser()->findChild<QAbstractButton *>(u"close"_s), Qt::LeftButton);
    EXPECT_TRUE(test::spinUntil([&] { return rig.closed(); }));
    EXPECT_TRUE(rig.steps.isEmpty()) << "closing runs no flow";
}

TEST(RefreshProToolsSessionInfo, ReadsUpToFiveTimesThreeHundredFiftyMsApart) {
    const struct {
        const char *name;
        bool reachable;
        bool sessionOpen;
        int waits;
        QString stored;
    } cases[] = {
        {"a session at the first read", true, true, 0, u"Song A"_s},
        {"Pro Tools without a session", true, false, 5, u"Old"_s},
        {"Pro Tools unreachable", false, false, 5, u"Old"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChooserRig rig(c.sessionOpen ? test::simSessions("/Sessions/Song A/Song A.ptx", PlainJson::array(), {})
                                     : nlohmann::ordered_json::object(),
                       c.reachable ? QString() : test::unusedLoopbackAddress());
        rig.session()->setSessionName(u"Old"_s);
        test::runTask(refreshProToolsSessionInfo(rig.providers));
        EXPECT_EQ(rig.waits, std::vector<std::chrono::milliseconds>(c.waits, kRefreshRetry));
        EXPECT_EQ(rig.session()->sessionName, c.stored);
    }
}

// The general chooser shows the names it read before opening, and a failed Pro Tools read counts
// as no session even where it got as far as the name.
TEST(SessionChoosers, TheGeneralChooserOffersTheSessionsItReadAndTakesTheOneTapped) {
    const PlainJson sampleRateRefused = PlainJson::array(
        {{{"command", "GetSessionSampleRate"}, {"grpc_status", {{"code", 14}, {"message", "unavailable"}}}}});
    const struct {
        const char *name;
        bool logicProject;
        PlainJson script;
        QStringList tiles;
    } cases[] = {
        {"both DAWs with a session", true, PlainJson::array(),
         {u"Current Pro Tools session: Song A"_s, u"Current Logic Pro session: Mix"_s,
          u"Open existing session or project"_s, u"Create new Pro Tools session"_s, u"Create new Logic Pro project"_s}},
        {"a Pro Tools read that fails part way", false, sampleRateRefused,
         {u"Open existing session or project"_s, u"Create new Pro Tools session"_s, u"Create new Logic Pro project"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::ordered_json document = test::simSessions("/Sessions/Song A/Song A.ptx", PlainJson::array(), {});
        document["script"] = c.script;
        ChooserRig rig(document);
        if (c.logicProject) {
            rig.setRules(PlainJson::array({{{"tool", "osascript"}, {"contains", "kavrin:logicWindowTitle"},
                                       {"stderr", "Mix - Tracks\n"}}}));
        }
        rig.open(sessionDialogAll);
        ASSERT_TRUE(rig.waitForChooser());
        EXPECT_EQ(rig.chooser()->title(), u"Select your session or project"_s);
        EXPECT_EQ(rig.tileLabels(), c.tiles);
        EXPECT_EQ(rig.utility()->daw, std::nullopt) << "the general chooser stores no DAW code";
        if (!c.logicProject) {
            continue;
        }
        rig.utility()->setDawSession(Daw::logicpro);
        rig.tap(u"Current Pro Tools session"_s);
        ASSERT_TRUE(test::spinUntil([&] { return rig.closed(); }));
        EXPECT_EQ(rig.utility()->currentDaw, Daw::protools);
        EXPECT_EQ(rig.session()->sessionName, u"Song A"_s);
        EXPECT_FALSE(rig.session()->loading);
        EXPECT_TRUE(rig.steps.isEmpty()) << "the current session is taken without outputs or focus";
    }
}

// Cancelling the open dialog leaves the chooser up; the general, no-DAW and Logic Pro choosers
// still bring the app to the front. The tiles are built again from the stores as the tile starts.
TEST(SessionChoosers, ACancelledOpenDialogLeavesTheChooserOpen) {
    const struct {
        const char *name;
        ChooserRig::Chooser chooser;
        QString tile;
        QStringList steps;
        QStringList extensions;
    } cases[] = {
        {"Pro Tools", sessionDialogProTools, u"Open existing session"_s, {}, kSessionExtensions},
        {"import queue", sessionDialogProToolsBatchImport, u"Open existing session"_s, {}, kSessionExtensions},
        {"general", sessionDialogAll, u"Open existing session or project"_s, {u"focus"_s}, kSessionExtensions},
        {"no DAW", sessionDialogNone, u"Open existing session or project"_s, {u"focus"_s}, kSessionExtensions},
        {"Logic Pro", sessionDialogLogicPro, u"Open existing project"_s, {u"focus"_s}, kLogicChooserExtensions},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChooserRig rig(test::simSessions("/Sessions/Song A/Song A.ptx", PlainJson::array(), {}));
        rig.utility()->setCurrentDaw(RunningDaw::proTools);
        rig.files.answers.push_back(std::nullopt);
        rig.open(c.chooser);
        ASSERT_TRUE(rig.waitForChooser());
        rig.session()->setSessionName(u"Renamed meanwhile"_s);
        rig.tap(c.tile);
        ASSERT_TRUE(test::spinUntil([&] { return rig.files.askedExtensions.size() == 1; }));
        QTest::qWait(0);
        EXPECT_EQ(rig.files.askedExtensions.front(), c.extensions);
        EXPECT_EQ(rig.steps, c.steps);
        ASSERT_NE(rig.chooser(), nullptr);
        EXPECT_TRUE(rig.chooser()->isOpen());
        EXPECT_FALSE(rig.closed());
        EXPECT_TRUE(rig.callsOf(u"open"_s).empty());
        if (c.chooser == sessionDialogProTools) {
            EXPECT_EQ(rig.tileLabels().front(), u"Current session: Renamed meanwhi..."_s);
        }
        QTest::keyClick(rig.chooser(), Qt::Key_Escape);
        EXPECT_TRUE(test::spinUntil([&] { return rig.closed(); })) << "Escape acts as the close button";
    }
}

// The user opens a .ptx that Pro Tools then shows: the local server, reading ptsl-sim, names it;
// its four values are stored, the app comes to the front and the chooser closes.
TEST(SessionFlows, OpenAndWaitStoresTheSessionTheLocalServerNamesThenFocusesAndCloses) {
    const std::string path = "/Sessions/Song B/Song B.ptx";
    ChooserRig rig(test::simSessions("", PlainJson::array(), {{path, PlainJson::array()}}));
    test::LocalServerChild localServer(test::LocalServerChild::Recording::off, {u"--ptsl"_s, rig.sim.address()});
    rig.localServerUrl = localServer.address();
        rig.context.endpoints.secretFile = localServer.secret().path();
        rig.context.endpoints.companionSecret = QByteArray::fromStdString(localServer.secret().secret());
    rig.setRules(PlainJson::array({rig.userActionRule("open", path, {{"open", path}})}));
    rig.files.answers.push_back(QStringList{QString::fromStdString(path)});
    rig.open(sessionDialogProTools);
    ASSERT_TRUE(rig.waitForChooser());
    rig.tap(u"Open existing session"_s);

    ASSERT_TRUE(test::spinUntil([&] { return rig.closed() && rig.steps.count(u"focus"_s) == 2; }));
    EXPECT_EQ(rig.callsOf(u"open"_s), (std::vector<QStringList>{{QString::fromStdString(path)}}));
    const auto session = rig.session();
    EXPECT_EQ(session->sessionName, u"Song B"_s);
    EXPECT_EQ(session->sessionPath, QString::fromStdString(path));
    EXPECT_EQ(session->sessionSampleRate, 48000);
    EXPECT_EQ(session->getSessionBitDepth(), 24);
    EXPECT_FALSE(session->loading);
    EXPECT_EQ(rig.timeoutTitle(), QString());
}

// Nothing answers /session_name: after 45 s on the clock the chooser closes and the time-out
// dialog names the installed DAW, whatever was opened. It closes on OK and on a press outside.
TEST(SessionFlows, WithTheLocalServerDownTheTimeOutNamesTheInstalledDaw) {
    const struct {
        const char *name;
        bool protoolsSet;
        std::string file;
        QString title;
        bool closeWithOk;
    } cases[] = {
        {"Pro Tools installed, a session", true, "/Sessions/Song B/Song B.ptx", u"Couldn't reach Pro Tools"_s, true},
        {"Logic installed, a session", false, "/Sessions/Song B/Song B.ptx", u"Couldn't reach Logic Pro"_s, false},
        {"Pro Tools installed, a project", true, "/Projects/Mix.logicx", u"Couldn't reach Pro Tools"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChooserRig rig;
        // Pro Tools shows the session, so the side wait for it ends.
        rig.setRules(PlainJson::array({rig.userActionRule("open", c.file, {{"open", c.file}})}));
        rig.utility()->setProtoolsSet(c.protoolsSet);
        rig.files.answers.push_back(QStringList{QString::fromStdString(c.file)});
        rig.open(sessionDialogProToolsBatch);
        ASSERT_TRUE(rig.waitForChooser());
        rig.waits.clear();
        rig.tap(u"Open existing session"_s);
        ASSERT_TRUE(test::spinUntil([&] { return !rig.timeoutTitle().isEmpty(); }, kFlowToTimeOut));
        EXPECT_TRUE(test::spinUntil([&] { return rig.closed(); })) << "the chooser closes as the time-out shows";
        EXPECT_EQ(rig.timeoutTitle(), c.title);
        EXPECT_EQ(std::count(rig.waits.begin(), rig.waits.end(), kProToolsRetry), 23) << "one request per 2 s";
        QWidget *dialog = rig.root->top().widget;
        EXPECT_EQ(dialog->findChild<QLabel *>(u"message"_s)->width(), 420);
        if (c.protoolsSet && c.file.ends_with(".ptx")) {
            test::saveScreenshot(*dialog, u"kavrin-daw-timeout.png"_s);
        }
        const QPointer<QWidget> shown(dialog);
        if (c.closeWithOk) {
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"OK"_s), Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        }
        EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));
        // The flow brings the app to the front, and so does the wait for a Pro Tools session.
        const qsizetype focused = isLogicProject(QString::fromStdString(c.file)) ? 1 : 2;
        EXPECT_TRUE(test::spinUntil([&] { return rig.steps.count(u"focus"_s) == focused; }));
    }
}

// How Create Pro Tools starts: a running Pro Tools with a session closes it (File > New follows in
// the same script); otherwise Pro Tools is started by its name. With nobody completing Pro Tools'
// dialog the bounded variant gives up at 45 s.
TEST(SessionFlows, CreateProToolsStartsByTheRunningProcessAndTimesOutAt45Seconds) {
    const struct {
        const char *name;
        bool running;
        QString stored;
        bool closes;
    } cases[] = {
        {"a session open", true, u"Song"_s, true},
        {"Pro Tools without a session", true, u"@@@PROTOOLSCLOSED@@@"_s, false},
        {"nothing stored", true, QString(), false},
        {"Pro Tools not running, an old name stored", false, u"Song"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChooserRig rig;
        rig.setRules(PlainJson::array(), c.running);
        rig.session()->setSessionName(c.stored);
        rig.open(sessionDialogProTools);
        ASSERT_TRUE(rig.waitForChooser());
        rig.tap(u"Create new Pro Tools session"_s);
        ASSERT_TRUE(test::spinUntil([&] { return !rig.timeoutTitle().isEmpty(); }, kFlowToTimeOut));
        EXPECT_EQ(rig.timeoutTitle(), u"Couldn't reach Pro Tools"_s);
        EXPECT_TRUE(test::spinUntil([&] { return rig.closed(); })) << "the chooser closes as the time-out shows";
        QStringList scripts;
        for (const QStringList &args : rig.callsOf(u"osascript"_s)) {
            scripts << (args.join(u' ').contains(u"Close Session"_s) ? u"close"_s : u"new"_s);
        }
        EXPECT_EQ(scripts, (c.closes ? QStringList{u"close"_s, u"new"_s} : QStringList{u"new"_s}));
        const std::vector<QStringList> starts = rig.callsOf(u"open"_s);
        EXPECT_EQ(starts, (c.closes ? std::vector<QStringList>{}
                                    : std::vector<QStringList>{{u"-a"_s, u"Pro Tools"_s}}));
        EXPECT_TRUE(rig.steps.isEmpty()) << "a time-out doesn't bring the app to the front";
    }
}

// The general chooser's Create waits without a limit: once the user has made the session in
// Pro Tools it is stored, confirmed by setSession (outputs, focus) and the chooser closes.
TEST(SessionFlows, CreateProToolsWithoutALimitEndsInSetSession) {
    ChooserRig rig;
    rig.setRules(PlainJson::array({rig.userActionRule(
        "osascript", "New...", {{"new", {{"name", "Fresh"}, {"path", "/Sessions/Fresh/Fresh.ptx"}}}})}));
    rig.open(sessionDialogAll);
    ASSERT_TRUE(rig.waitForChooser());
    rig.tap(u"Create new Pro Tools session"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.closed() && rig.steps.size() == 3; }));
    EXPECT_EQ(rig.steps, (QStringList{u"outputs"_s, u"focus"_s, u"focus"_s}));
    EXPECT_EQ(rig.session()->sessionName, u"Fresh"_s);
    EXPECT_EQ(rig.session()->sessionPath, u"/Sessions/Fresh/Fresh.ptx"_s);
    EXPECT_FALSE(rig.session()->loading);
    EXPECT_EQ(rig.callsOf(u"open"_s), (std::vector<QStringList>{{u"-a"_s, u"Pro Tools"_s}}));
}

// Pro Tools takes its time to close the open session: until then a read still names it, and that
// is not the new session. The bounded flow then ends in the time-out dialog; the one without a
// limit waits on until the user has made the new session.
TEST(SessionFlows, CreateProToolsWaitsForASessionOtherThanTheOneOpenBefore) {
    const std::string song = "/Sessions/Song/Song.ptx";
    const auto prepare = [&](ChooserRig &rig) {
        rig.session()->setSessionName(u"Song"_s);
        rig.session()->setSessionPath(QString::fromStdString(song));
    };
    {
        SCOPED_TRACE("with the limit, the old session still open");
        ChooserRig rig(test::simSessions(song, PlainJson::array(), {}));
        prepare(rig);
        rig.open(sessionDialogProTools);
        ASSERT_TRUE(rig.waitForChooser());
        rig.tap(u"Create new Pro Tools session"_s);
        ASSERT_TRUE(test::spinUntil([&] { return !rig.timeoutTitle().isEmpty(); }, kFlowToTimeOut));
        EXPECT_EQ(rig.timeoutTitle(), u"Couldn't reach Pro Tools"_s);
        EXPECT_TRUE(rig.steps.isEmpty()) << "the old session is not confirmed as the new one";
        EXPECT_EQ(rig.session()->sessionPath, QString::fromStdString(song));
    }
    {
        SCOPED_TRACE("without a limit, the new session made later");
        ChooserRig rig(test::simSessions(song, PlainJson::array(), {}));
        prepare(rig);
        rig.open(sessionDialogAll);
        ASSERT_TRUE(rig.waitForChooser());
        const std::size_t waitsBefore = rig.waits.size();
        rig.tap(u"Create new Pro Tools session"_s);
        // Once the flow has read the old session and waited, the user finishes Pro Tools' dialog.
        ASSERT_TRUE(test::spinUntil([&] {
            return std::count(rig.waits.begin() + static_cast<std::ptrdiff_t>(waitsBefore), rig.waits.end(),
                              std::chrono::milliseconds(kProToolsRetry)) >= 2;
        }));
        EXPECT_FALSE(rig.closed());
        EXPECT_EQ(rig.session()->sessionName, u"Song"_s);
        QFile inbox(rig.inbox());
        ASSERT_TRUE(inbox.open(QIODevice::Append));
        inbox.write(R"({"new": {"name": "Fresh", "path": "/Sessions/Fresh/Fresh.ptx"}})"
                    "\n");
        inbox.close();
        ASSERT_TRUE(test::spinUntil([&] { return rig.closed() && rig.steps.size() == 3; }));
        EXPECT_EQ(rig.steps, (QStringList{u"outputs"_s, u"focus"_s, u"focus"_s}));
        EXPECT_EQ(rig.session()->sessionName, u"Fresh"_s);
        EXPECT_EQ(rig.session()->sessionPath, u"/Sessions/Fresh/Fresh.ptx"_s);
    }
}

TEST(SessionFlows, APathEndingInLogicxInAnyCaseIsALogicProject) {
    const struct {
        const char *path;
        bool logic;
    } cases[] = {{"/P/Song.logicx", true},    {"/P/Song.LOGICX", true}, {"/P/Song.LoGiCx", true},
                 {"/P/Song.ptx", false},      {"/P/Song.logicx.ptx", false}, {"/P/Song.logicxx", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(isLogicProject(QString::fromLatin1(c.path)), c.logic) << c.path;
    }
}

// A .LoGiCx picked in the no-DAW chooser opens as a Logic project: the loading flag holds until
// Logic shows its window, and the project's name is stored.
TEST(SessionFlows, TheNoDawChooserWaitsForALogicProjectWhateverItsCase) {
    ChooserRig rig;
    rig.setRules(PlainJson::array({{{"tool", "osascript"}, {"contains", "kavrin:logicWindowTitle"}, {"times", 2},
                               {"stderr", "execution error: no window (-1719)\n"}, {"exitCode", 1}},
                              {{"tool", "osascript"}, {"contains", "kavrin:logicWindowTitle"},
                               {"stderr", "Song - Tracks\n"}}}));
    rig.files.answers.push_back(QStringList{u"/Projects/Song.LoGiCx"_s});
    rig.open(sessionDialogNone);
    ASSERT_TRUE(rig.waitForChooser());
    rig.tap(u"Open existing session or project"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.closed(); }));
    EXPECT_TRUE(rig.session()->loading);
    EXPECT_EQ(rig.callsOf(u"open"_s), (std::vector<QStringList>{{u"/Projects/Song.LoGiCx"_s}}));
    ASSERT_TRUE(test::spinUntil([&] { return !rig.session()->loading; }));
    EXPECT_EQ(rig.session()->sessionName, u"Song"_s);
    EXPECT_EQ(std::count(rig.waits.begin(), rig.waits.end(), kLogicRetry), 2);
    EXPECT_EQ(rig.steps, QStringList{u"focus"_s});
}

// A Pro Tools session picked in the no-DAW chooser is read beside the opening, but only for the
// 45 s the other waits get: Pro Tools never shows it here, so the read gives up, the loading
// flag goes down and the app bar is free again.
TEST(SessionFlows, TheNoDawChooserStopsWaitingForAProToolsSessionAfter45Seconds) {
    ChooserRig rig;
    rig.files.answers.push_back(QStringList{u"/Sessions/Gone/Gone.ptx"_s});
    rig.open(sessionDialogNone);
    ASSERT_TRUE(rig.waitForChooser());
    rig.tap(u"Open existing session or project"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.closed(); }));
    ASSERT_TRUE(test::spinUntil([&] {
        return !rig.session()->loading && std::count(rig.waits.begin(), rig.waits.end(), sessionSetupRetry) == 23;
    }, std::chrono::seconds(60))) << std::count(rig.waits.begin(), rig.waits.end(), sessionSetupRetry);
    EXPECT_TRUE(rig.session()->sessionName.isEmpty());
    EXPECT_EQ(rig.callsOf(u"open"_s), (std::vector<QStringList>{{u"/Sessions/Gone/Gone.ptx"_s}}));
}

// A picked path that isn't absolute never reaches `open`, where it could pass for an option.
TEST(SessionFlows, ARelativePathIsNotOpened) {
    ChooserRig rig;
    rig.files.answers.push_back(QStringList{u"-a Terminal"_s});
    rig.open(sessionDialogAll);
    ASSERT_TRUE(rig.waitForChooser());
    rig.tap(u"Open existing session or project"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.closed(); }));
    EXPECT_TRUE(rig.callsOf(u"open"_s).empty());
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

// "Print queue" queues copies of the export settings, formats and outputs under the session's
// path (a second press replaces the entry) and shows the printing page over the chooser, which
// is out of sight and busy set until the page goes.
TEST(SessionChoosers, PrintQueueQueuesCopiesOnceAndShowsThePrintingPageOverTheChooser) {
    ChooserRig rig(test::simSessions("/Sessions/Song A/Song A.ptx", PlainJson::array(), {}));
    const auto formats = rig.providers.read(exportAudioFormatsProvider);
    formats->addAudioFormat();
    rig.providers.read(routeOutputProvider)
        ->setRouteOutputsExport({RouteOutput{.name = u"Active. Out 1-2"_s, .type = u"out"_s}});
    rig.open(sessionDialogProToolsBatch);
    ASSERT_TRUE(rig.waitForChooser());
    const auto queue = rig.providers.read(exportSessionStateProvider);
    for (const QString &base : {u"First"_s, u"Second"_s}) {
        SCOPED_TRACE(base.toStdString());
        rig.providers.read(exportProvider)->baseFileName = base;
        rig.tap(u"Print queue"_s);
        ASSERT_TRUE(test::spinUntil([&] { return !rig.root->top().popup; }));
        EXPECT_TRUE(rig.utility()->busy);
        EXPECT_FALSE(rig.chooser()->isVisible());
        ASSERT_EQ(queue->sessions.size(), 1u);
        const ZeltaSessionExport &entry = queue->sessions.front();
        EXPECT_EQ(entry.sessionPath, u"/Sessions/Song A/Song A.ptx"_s);
        EXPECT_EQ(entry.daw, Daw::protools);
        EXPECT_EQ(entry.data->baseFileName, base);
        ASSERT_EQ(entry.data->multipleAudioFormats.size(), 1u);
        EXPECT_NE(entry.data->multipleAudioFormats.front(), formats->formats().front()) << "a copy";
        ASSERT_EQ(entry.routeOutputs.size(), 1u);
        EXPECT_EQ(entry.routeOutputs.front().name, u"Active. Out 1-2"_s);

        rig.root->pop();
        ASSERT_TRUE(test::spinUntil([&] { return !rig.utility()->busy; }));
        EXPECT_TRUE(rig.chooser()->isVisible());
        EXPECT_FALSE(rig.closed());
    }
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

// Files dropped on the fresh Import screen before its chooser came up stay in the list when the
// user keeps the session that is open.
TEST(SessionFlows, TheImportQueueChoosersCurrentSessionKeepsTheFilesDroppedBeforeIt) {
    ChooserRig rig(test::simSessions("/Sessions/Song B/Song B.ptx", PlainJson::array(), {}));
    rig.utility()->setCurrentDaw(RunningDaw::proTools);
    const auto files = rig.providers.read(fileProvider);
    files->addFiles({PickedFile{u"/Stems/Kick.wav"_s, u"Kick.wav"_s}, PickedFile{u"/Stems/Snare.wav"_s, u"Snare.wav"_s}});
    rig.open(sessionDialogProToolsBatchImport);
    ASSERT_TRUE(rig.waitForChooser());
    rig.tap(u"Current session: Song B"_s);
    EXPECT_TRUE(test::spinUntil([&] { return rig.closed(); }));
    ASSERT_EQ(files->files.size(), 2u);
    EXPECT_EQ(fileDisplayPath(files->files[1]), u"/Stems/Snare.wav"_s);
    EXPECT_EQ(rig.session()->sessionPath, u"/Sessions/Song B/Song B.ptx"_s);
}

// The import queue's chooser outside Pro Tools creates a Logic Pro project and waits 45 s, one
// look a second, for its window; Logic never shows one, so the time-out names Logic Pro and the
// loading flag is down again.
TEST(SessionFlows, CreateLogicProInTheImportQueueChooserGivesUpAt45Seconds) {
    ChooserRig rig;
    rig.utility()->setCurrentDaw(RunningDaw::logic);
    rig.open(sessionDialogProToolsBatchImport);
    ASSERT_TRUE(rig.waitForChooser());
    EXPECT_EQ(rig.chooser()->title(), u"Select your Logic Pro project"_s);
    rig.waits.clear();
    rig.tap(u"Create Logic Pro project"_s);
    EXPECT_TRUE(rig.session()->loading);
    ASSERT_TRUE(test::spinUntil([&] { return !rig.timeoutTitle().isEmpty(); }, kFlowToTimeOut));
    EXPECT_EQ(rig.timeoutTitle(), u"Couldn't reach Logic Pro"_s);
    EXPECT_TRUE(test::spinUntil([&] { return rig.closed(); })) << "the chooser closes as the time-out shows";
    EXPECT_FALSE(rig.session()->loading);
    EXPECT_EQ(rig.session()->sessionName, u"@@@LOGICCLOSED@@@"_s);
    EXPECT_EQ(std::count(rig.waits.begin(), rig.waits.end(), kLogicRetry), 45);
    EXPECT_EQ(rig.callsOf(u"open"_s).front(), (QStringList{u"-a"_s, u"Logic Pro"_s}));
    EXPECT_TRUE(rig.steps.isEmpty());
}

} // namespace
} // namespace kavrin
