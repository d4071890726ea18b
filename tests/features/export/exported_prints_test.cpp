#include "features/export/exported_prints.h"

#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/protools/pro_tools_automations.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_process_runner.h"
#include "platform/desktop_notifications.h"
#include "printing_page_rig.h"
#include "ptsl_sim.h"
#include "engines/daw/automations/automations.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "engines/services/samply_client.h"
#include "engines/services/system_info.h"
#include "fake_clock.h"
#include "features/export/internal/export_view_model.h"
#include "features/export/internal/print_run.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "screenshot.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/widget_daw_view.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "widget_harness.h"

#include <QFile>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using test::Bounced;
using test::Play;

class ExportedPrintsTest : public ::testing::Test, public test::PrintingPageRig {};

TEST(ExportedPrintsFooter, FollowsThePrintStatesInTheOrderOfTheTable) {
    const auto states = [](std::initializer_list<bool> done) {
        std::vector<PrintStates> list;
        for (bool flag : done) {
            list.push_back(PrintStates{.done = flag});
        }
        return list;
    };
    const struct {
        std::vector<PrintStates> states;
        bool stopped;
        bool endedWithFailures;
        bool ring;
        QString status;
        QString primary;
    } cases[] = {
        {states({true, true}), false, false, false, u"Bounce completed"_s, u"Start new"_s},
        {states({true, true}), true, false, false, u"Bounce completed"_s, u"Start new"_s},
        {states({true, false}), true, false, false, u"Bounce stopped"_s, u"Resume printing"_s},
        {states({true, false}), false, false, true, u"Bouncing"_s, u"Stop printing"_s},
        // The first session still opening: nothing to bounce yet.
        {states({}), false, false, false, u"Bouncing"_s, u"Start new"_s},
        // An earlier session failed, the last one printed whole: the run is no success.
        {states({true, true}), false, true, false, u"Bounce ended with failures"_s, u"Start new"_s},
        // The only session failed before any print.
        {states({}), false, true, false, u"Bounce ended with failures"_s, u"Start new"_s},
        // The last session stopped on a failed print: it can still be resumed.
        {states({true, false}), true, true, false, u"Bounce stopped"_s, u"Resume printing"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.toStdString() + (c.stopped ? " stopped" : "") + (c.endedWithFailures ? " failures" : ""));
        const ExportedPrintsFooter footer = exportedPrintsFooter(c.states, c.stopped, c.endedWithFailures);
        EXPECT_EQ(footer.ring, c.ring);
        EXPECT_EQ(footer.status, c.status);
        EXPECT_EQ(footer.primaryButton, c.primary);
    }
}

// Two sessions, the first failing on its second print: the failure is shown, the first session's
// rest is skipped, and the second is opened (it is not the DAW's current one) and bounced whole.
TEST_F(ExportedPrintsTest, AFailedPrintEndsItsSessionAndTheRunnerGoesOn) {
    showing(u"Alpha"_s);
    queue(u"Alpha"_s, {u"A1"_s, u"A2"_s, u"A3"_s});
    queue(u"Beta"_s, {u"B1"_s, u"B2"_s, u"Unticked"_s}, QStringList{u"B1"_s, u"B2"_s});
    daw->plays[u"A2"_s] = Play::fails;
    open();

    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(bounced(), (QStringList{u"A1"_s, u"A2"_s, u"B1"_s, u"B2"_s}));
    EXPECT_EQ(opened, QStringList{u"/Sessions/Beta.ptx"_s}) << "the current session is not reopened";
    EXPECT_EQ(focuses, 4) << "before each settle wait and at the end of each bounce";
    EXPECT_EQ(std::count(clock.delays().begin(), clock.delays().end(), 2000ms), 2);
    const PrintRunView &view = run->view();
    EXPECT_EQ(view.failedSessions, std::set<int>{0});
    EXPECT_EQ(view.doneSessions, std::set<int>{1});
    const std::vector<PrintStates> &first = view.finishedPrintStates.at(0);
    ASSERT_EQ(first.size(), 3U);
    EXPECT_TRUE(first[0].done);
    EXPECT_FALSE(first[1].done);
    EXPECT_EQ(first[1].failure, u"Pro Tools refused A2"_s);
    EXPECT_FALSE(first[2].done);
    EXPECT_EQ(view.finishedPrintStates.at(1).size(), 2U);
    EXPECT_TRUE(log.contains(u"Export failed for A2: Pro Tools refused A2"_s)) << "shown, and logged";
    EXPECT_EQ(footerStatus(), u"Bounce ended with failures"_s) << "a failed session is no completed run";
    EXPECT_EQ(sessionChips(), (QStringList{u"Failed"_s, u"Completed"_s}));
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Start new"_s}));
    EXPECT_TRUE(log.contains(u"Bouncing prints: 3"_s));
    EXPECT_TRUE(log.contains(u"bounce 2"_s));
    EXPECT_TRUE(log.contains(u"Selected route output: Out 1-2"_s));
    EXPECT_TRUE(log.contains(u"Error event"_s)) << "no signed-in user for the marketing event";
}

TEST_F(ExportedPrintsTest, BusyHoldsForTheWholeRunAndEndsWithIt) {
    queue(u"Alpha"_s, {u"A1"_s});
    queue(u"Beta"_s, {u"B1"_s});
    queue(u"Gamma"_s, {});
    open();
    // The queue's caller let busy go while the page was still up.
    container.read(utilityStatesProvider)->setBusy(false);

    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(daw->bounces.size(), 2U);
    EXPECT_TRUE(daw->bounces[0].busy);
    EXPECT_TRUE(daw->bounces[1].busy);
    EXPECT_EQ(run->view().doneSessions, (std::set<int>{0, 1, 2})) << "a session without ticked prints completes";
    EXPECT_FALSE(busy());
    EXPECT_FALSE(container.read(printRunActiveProvider)->value());
}

// "Stop printing" in a real-time print: the print returns early, the session ends cancelled and
// later sessions are never opened; "Resume printing" bounces the stopped print again with that
// session's own data, once however often it is pressed, and goes no further than that session.
TEST_F(ExportedPrintsTest, StopEndsTheRunAndResumeFinishesTheStoppedSessionOnly) {
    const auto alpha = queue(u"Alpha"_s, {u"A1"_s, u"A2"_s});
    queue(u"Beta"_s, {u"B1"_s});
    queue(u"Gamma"_s, {u"G1"_s});
    container.read(exportProvider)->baseFileName = u"AppWide"_s;
    daw->plays[u"A1"_s] = Play::waitsForStop;
    open();
    ASSERT_TRUE(bouncing(u"A1"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Stop printing"_s}));

    click(u"Stop printing"_s);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(bounced(), QStringList{u"A1"_s});
    EXPECT_EQ(opened, QStringList{u"/Sessions/Alpha.ptx"_s});
    EXPECT_TRUE(run->view().doneSessions.empty());
    EXPECT_TRUE(run->view().failedSessions.empty());
    EXPECT_EQ(footerStatus(), u"Bounce stopped"_s);
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Resume printing"_s}));
    EXPECT_FALSE(busy());

    daw->plays[u"A1"_s] = Play::writes;
    click(u"Resume printing"_s);
    run->resumePrinting();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(bounced(), (QStringList{u"A1"_s, u"A1"_s, u"A2"_s}));
    for (const Bounced &call : daw->bounces) {
        EXPECT_EQ(call.data, alpha.get()) << "the stopped session's own data";
    }
    EXPECT_EQ(run->view().doneSessions, std::set<int>{0}) << "a resumed run records its outcome";
    EXPECT_EQ(opened, QStringList{u"/Sessions/Alpha.ptx"_s});
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Start new"_s}));
    EXPECT_FALSE(busy());
}

// A print that fails because the user stopped it: the stop wins, so the run ends there instead of
// going on with the next session.
TEST_F(ExportedPrintsTest, AFailureAfterStopEndsTheRunCancelled) {
    queue(u"Alpha"_s, {u"A1"_s, u"A2"_s});
    queue(u"Beta"_s, {u"B1"_s});
    daw->plays[u"A1"_s] = Play::failsOnStop;
    open();
    ASSERT_TRUE(bouncing(u"A1"_s));

    click(u"Stop printing"_s);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(bounced(), QStringList{u"A1"_s});
    EXPECT_EQ(opened, QStringList{u"/Sessions/Alpha.ptx"_s}) << "Beta is never opened";
    EXPECT_TRUE(run->view().failedSessions.empty());
    EXPECT_EQ(snackText(), u"Export failed for A1: Pro Tools stopped A1 half-way"_s);
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Resume printing"_s}));
    EXPECT_FALSE(busy());
}

// "Back" leaves the run going without its page: the print in hand and the next session are
// bounced, and busy ends with the run rather than with the page.
TEST_F(ExportedPrintsTest, BackLeavesTheRunGoing) {
    queue(u"Alpha"_s, {u"A1"_s});
    queue(u"Beta"_s, {u"B1"_s});
    daw->plays[u"A1"_s] = Play::held;
    open();
    ASSERT_TRUE(bouncing(u"A1"_s));

    click(u"Back"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(busy());
    EXPECT_TRUE(container.read(printRunActiveProvider)->value());
    // The page that comes next watches the run going rather than starting a second one.
    auto *again = new ExportedPrints(context, true);
    EXPECT_EQ(again->state(), run);
    delete again;

    daw->released = true;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(bounced(), (QStringList{u"A1"_s, u"B1"_s}));
    EXPECT_EQ(run->view().doneSessions, (std::set<int>{0, 1}));
    EXPECT_FALSE(busy());
    EXPECT_FALSE(container.read(printRunActiveProvider)->value());
}

// Outside the shell the sidebar is shaded while prints are left to bounce, not once the run stopped.
TEST_F(ExportedPrintsTest, TheSidebarIsShadedWhilePrintsAreLeft) {
    queue(u"Alpha"_s, {u"A1"_s, u"A2"_s});
    daw->plays[u"A1"_s] = Play::waitsForStop;
    open();
    ASSERT_TRUE(bouncing(u"A1"_s));
    QCoreApplication::processEvents();
    auto *shade = page->findChild<QWidget *>(u"sidebarShade"_s);
    ASSERT_NE(shade, nullptr);
    EXPECT_TRUE(shade->isVisible());

    click(u"Stop printing"_s);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Resume printing"_s}));
    EXPECT_FALSE(shade->isVisible());
}

// "Start new" once the run is over: the queue, the print list and the export outputs are emptied
// and the Export screen starts afresh in the page's place.
TEST_F(ExportedPrintsTest, StartNewEmptiesTheQueueAndStartsTheExportScreenAfresh) {
    int exportScreens = 0;
    context.screens.exportMain = [&](AppContext &, std::shared_ptr<ExportDataModel>, bool,
                                     std::optional<std::vector<RouteOutput>>) -> QWidget * {
        ++exportScreens;
        auto *screen = new QWidget;
        screen->setObjectName(u"freshExport"_s);
        return screen;
    };
    container.read(appModuleProvider)->module = AppModule::import;
    showing(u"Alpha"_s);
    queue(u"Alpha"_s, {u"A1"_s});
    const auto live = container.read(exportProvider);
    live->addPrint(PrintModel::create({.name = u"Live print"_s}));
    live->sessionTracks.push_back(TrackModel({.name = u"Kick"_s}));
    open();
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(page->findChild<QWidget *>(u"sidebarShade"_s)->isVisible());
    container.read(sessionInfoProvider)->setChangedSession(true);

    click(u"Start new"_s);
    EXPECT_TRUE(container.read(exportSessionStateProvider)->sessions.empty());
    EXPECT_TRUE(live->prints().empty());
    EXPECT_TRUE(live->sessionTracks.empty());
    EXPECT_TRUE(container.read(routeOutputProvider)->routeOutputsExport.empty());
    EXPECT_FALSE(container.read(sessionInfoProvider)->changedSession);
    EXPECT_EQ(container.read(appModuleProvider)->module, AppModule::export_);
    EXPECT_EQ(exportScreens, 1);
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.top().widget->objectName(), u"freshExport"_s);
}

// A page left after a newer one took the run over leaves the run with the newer page.
TEST_F(ExportedPrintsTest, APageLeftAfterAnotherTookTheRunOverLeavesTheRunWithIt) {
    queue(u"Alpha"_s, {u"A1"_s});
    daw->plays[u"A1"_s] = Play::held;
    open();
    ASSERT_TRUE(bouncing(u"A1"_s));
    auto again = std::make_unique<ExportedPrints>(context, true);
    ASSERT_EQ(again->state(), run);

    click(u"Back"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(run->pageShown()) << "the newer page still shows the run";
    again.reset();
    EXPECT_FALSE(run->pageShown());

    daw->released = true;
    ASSERT_TRUE(runToEnd());
}

TEST_F(ExportedPrintsTest, LeftBeforeTheOutputsAreReadTheRunEndsCancelled) {
    container.read(routeOutputProvider)->routeOutputsExport.clear();
    queue(u"Alpha"_s, {u"A1"_s});
    queue(u"Beta"_s, {u"B1"_s});
    open();
    click(u"Back"_s);

    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(daw->bounces.empty());
    EXPECT_EQ(outputReads(), 0);
    EXPECT_EQ(opened, QStringList{u"/Sessions/Alpha.ptx"_s});
    EXPECT_FALSE(busy());
}

// A print that ends without a file is failed, never done: the bounce sent nothing, or the export
// read found no output or bus, so no mix source was set and Pro Tools was sent no ExportMix.
struct NoFileCase {
    const char *name;
    bool outputsListed;
    QString failure;
    std::set<int> failed;
    std::set<int> done;
    QStringList chips;
    QString footer;
};

class APrintWithoutAFile : public ExportedPrintsTest, public ::testing::WithParamInterface<NoFileCase> {};

TEST_P(APrintWithoutAFile, FailsItsSession) {
    const NoFileCase &c = GetParam();
    container.read(routeOutputProvider)->routeOutputsExport.clear();
    test::FakeProcessRunner emptyIoSetup;
    emptyIoSetup.on(u"osascript"_s);
    emptyIoSetup.on(u"pgrep"_s);
    if (!c.outputsListed) {
        useDawScripts(emptyIoSetup);
    }
    queue(u"Alpha"_s, {u"A1"_s});
    queue(u"Beta"_s, {u"B1"_s});
    daw->plays[u"A1"_s] = Play::writesNothing;
    open();
    ASSERT_TRUE(runToEnd());

    const PrintRunView &view = run->view();
    EXPECT_EQ(view.failedSessions, c.failed);
    EXPECT_EQ(view.doneSessions, c.done);
    const PrintStates &first = view.finishedPrintStates.at(0).at(0);
    EXPECT_FALSE(first.done);
    EXPECT_EQ(first.failure, c.failure);
    EXPECT_TRUE(log.contains(u"Export failed for A1: "_s + c.failure));
    EXPECT_EQ(sessionChips(), c.chips);
    EXPECT_EQ(footerStatus(), c.footer);
}

INSTANTIATE_TEST_SUITE_P(
    ExportedPrints, APrintWithoutAFile,
    ::testing::Values(NoFileCase{"TheBounceWritesNothing", true, u"No file was written."_s, {0}, {1},
                                 {u"Failed"_s, u"Completed"_s}, u"Bounce ended with failures"_s},
                      NoFileCase{"NoOutputOrBusToPrintFrom", false,
                                 u"No file was written: Pro Tools showed no output or bus to print from."_s, {0, 1},
                                 {}, {u"Failed"_s, u"Failed"_s}, u"Bounce stopped"_s}),
    [](const ::testing::TestParamInfo<NoFileCase> &info) { return std::string(info.param.name); });

// A queued session is known by its path: a session of the same name elsewhere is opened over, and
// what Pro Tools shows after the opening must be the queued file.
TEST_F(ExportedPrintsTest, AQueuedSessionIsKnownByItsPath) {
    const struct {
        const char *name;
        QString shownBefore;
        // What Pro Tools shows after an opening; empty: the file asked for.
        QString shownAfter;
        QStringList opened;
        std::set<int> done;
        QString reason;
    } cases[] = {
        {"the same file shown", u"/Sessions/Alpha.ptx"_s, {}, {}, {0}, {}},
        {"the same file, spelt otherwise", u"/Sessions/./Alpha.ptx"_s, {}, {}, {0}, {}},
        {"a namesake in another folder", u"/Archive/Alpha.ptx"_s, {}, {u"/Sessions/Alpha.ptx"_s}, {0}, {}},
        {"the opening leaves another file shown", u"/Archive/Alpha.ptx"_s, u"/Archive/Alpha.ptx"_s,
         {u"/Sessions/Alpha.ptx"_s}, {}, u"Pro Tools did not open \"Alpha\""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        container.read(exportSessionStateProvider)->clearSessions();
        opened.clear();
        daw->bounces.clear();
        shown = c.shownBefore;
        container.read(sessionInfoProvider)->setSessionName(u"Alpha"_s);
        context.sessions.openSession = [this, after = c.shownAfter](QString path, Daw) -> QCoro::Task<> {
            opened << path;
            shown = after.isEmpty() ? path : after;
            co_return;
        };
        queue(u"Alpha"_s, {u"A1"_s});
        open();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(run->view().doneSessions, c.done);
        EXPECT_EQ(bounced().size(), c.done.size()) << "nothing printed in another session";
        EXPECT_EQ(sessionFailure(0), c.reason);
        EXPECT_EQ(sessionChips(), QStringList{c.done.empty() ? u"Failed"_s : u"Completed"_s});
        // The run has read the shown session; the stand-in Pro Tools still shows it after.
        const QString last = !c.shownAfter.isEmpty() ? c.shownAfter : c.opened.isEmpty() ? c.shownBefore : c.opened.last();
        EXPECT_EQ(test::runTask(context.sessions.shownSession(Daw::protools)), last);
        navigator.pop();
        hideCurrentSnackBar(&navigator);
    }
}

// A session that can't be opened fails as a whole: its card shows "Failed" and the reason until
// the queue is cleared, and the next session is printed.
TEST_F(ExportedPrintsTest, AFailedOpeningKeepsItsReasonOnTheCard) {
    const QString refusal = u"Pro Tools refused to open the session: Could not open file"_s;
    context.sessions.openSession = [this, refusal](QString path, Daw) -> QCoro::Task<> {
        opened << path;
        if (path.contains(u"Alpha"_s)) {
            throw Failure(refusal);
        }
        shown = path;
        container.read(sessionInfoProvider)->setSessionName(QFileInfo(path).completeBaseName());
        co_return;
    };
    queue(u"Alpha"_s, {u"A1"_s});
    queue(u"Beta"_s, {u"B1"_s});
    open();
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(bounced(), QStringList{u"B1"_s}) << "nothing is printed in whatever session was open";
    EXPECT_EQ(run->view().failedSessions, std::set<int>{0});
    EXPECT_EQ(run->view().doneSessions, std::set<int>{1});
    EXPECT_EQ(sessionChips(), (QStringList{u"Failed"_s, u"Completed"_s}));
    EXPECT_EQ(sessionFailure(0), refusal);
    EXPECT_TRUE(sessionFailure(1).isEmpty());
    EXPECT_EQ(footerStatus(), u"Bounce ended with failures"_s);
    EXPECT_TRUE(log.contains(u"Session \"Alpha\" failed: "_s + refusal));
}

// The mix source with Pro Tools: read from the DAW when none is known, the first output taken when
// the session has none; Logic Pro neither reads nor sets it.
TEST_F(ExportedPrintsTest, MixSourceByDaw) {
    const struct {
        const char *name;
        Daw daw;
        bool outputsKnown;
        std::optional<RouteOutput> sessionSource;
        int reads;
        std::optional<QString> source;
    } cases[] = {
        {"Pro Tools, nothing read yet", Daw::protools, false, std::nullopt, 1, u"Main"_s},
        {"Pro Tools, outputs known", Daw::protools, true, std::nullopt, 0, u"Out 1-2"_s},
        {"Pro Tools, the session's own", Daw::protools, false, RouteOutput{u"Stems"_s, u"bus"_s}, 1, u"Stems"_s},
        {"Logic Pro", Daw::logicpro, false, std::nullopt, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        container.read(exportSessionStateProvider)->clearSessions();
        container.read(utilityStatesProvider)->currentDaw = c.daw;
        const auto routes = container.read(routeOutputProvider);
        auto &outputs = routes->routeOutputsExport;
        outputs.clear();
        if (c.outputsKnown) {
            outputs.push_back(RouteOutput{u"Out 1-2"_s, u"out"_s});
        }
        const int readsBefore = outputReads();
        const auto data = queue(u"Alpha"_s, {u"A1"_s});
        data->routeOutput = c.sessionSource;
        routes->routeOutputs = {RouteOutput{u"Import Bus"_s, u"bus"_s}};
        open();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(outputReads() - readsBefore, c.reads);
        ASSERT_EQ(routes->routeOutputs.size(), 1U) << "the import list is not the printing page's";
        EXPECT_EQ(routes->routeOutputs[0].name, u"Import Bus"_s);
        EXPECT_EQ(data->routeOutput ? std::optional(data->routeOutput->name) : std::nullopt, c.source);
        EXPECT_EQ(bounced().size(), 1);
        navigator.pop();
        daw->bounces.clear();
    }
}

TEST_F(ExportedPrintsTest, AnUnreadableSerialIsLoggedAndPrintingGoesOn) {
    serials.serial.clear();
    queue(u"Alpha"_s, {u"A1"_s});
    open();
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(log.contains(u"Serial number unreadable: Failed to get Mac serial number: ioreg: no such device"_s));
    EXPECT_EQ(run->view().doneSessions, std::set<int>{0});
}

// Uploads only with a project on the export screen and a token in the secret store; a missing
// file or a failed upload is shown and the print stays done.
TEST_F(ExportedPrintsTest, SamplyUploadGating) {
    QNetworkAccessManager network;
    SamplyClient samply(network, clock, [] { return u"http://127.0.0.1:9"_s; });
    context.samply = &samply;
    const struct {
        const char *name;
        std::optional<QString> project;
        QString token;
        bool fileKept;
        bool tried;
        QString shownPrefix;
        // What the finished print's card says of its upload; none: nothing.
        std::optional<StepOutcome::Kind> upload;
        QString uploadPrefix;
    } cases[] = {
        {"no project", std::nullopt, u"sekret-tok-42"_s, true, false, {}, std::nullopt, {}},
        {"empty project", u""_s, u"sekret-tok-42"_s, true, false, {}, std::nullopt, {}},
        {"no token", u"p1"_s, {}, true, false, {}, StepOutcome::Kind::skipped,
         u"Not uploaded to Samply: you are not logged in to Samply"_s},
        {"missing file", u"p1"_s, u"sekret-tok-42"_s, false, true, u"Samply upload failed for A1: File "_s,
         StepOutcome::Kind::failed, u"Samply upload to p1 failed: File "_s},
        {"upload fails", u"p1"_s, u"sekret-tok-42"_s, true, true, u"Samply upload failed for A1: "_s,
         StepOutcome::Kind::failed, u"Samply upload to p1 failed: "_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        container.read(exportSessionStateProvider)->clearSessions();
        container.read(exportProvider)->samplyProjectID = c.project;
        if (c.token.isEmpty()) {
            test::runTask(secrets.remove(samplyTokenKey()));
        } else {
            test::runTask(secrets.write(samplyTokenKey(), c.token));
        }
        queue(u"Alpha"_s, {u"A1"_s});
        daw->plays[u"A1"_s] = c.fileKept ? Play::writes : Play::losesItsFile;
        test::LogCapture lines;
        open();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(lines.contains(u"Uploading "_s), c.tried);
        EXPECT_EQ(lines.contains(u"does not exist, skipping upload."_s), c.tried && !c.fileKept);
        if (c.tried) {
            EXPECT_TRUE(lines.contains(c.shownPrefix));
            EXPECT_TRUE(lines.contains(u"completed Samply upload for A1"_s));
            EXPECT_FALSE(lines.contains(u"sekret-tok-42"_s)) << "the token is never logged";
        }
        EXPECT_EQ(run->view().doneSessions, std::set<int>{0}) << "an upload never fails the print";
        const PrintStates &finished = run->view().finishedPrintStates.at(0).at(0);
        EXPECT_TRUE(finished.done);
        EXPECT_EQ(finished.upload.has_value(), c.upload.has_value());
        if (finished.upload && c.upload) {
            EXPECT_EQ(finished.upload->kind, *c.upload);
            EXPECT_TRUE(finished.upload->text.startsWith(c.uploadPrefix)) << finished.upload->text.toStdString();
        }
        navigator.pop();
        hideCurrentSnackBar(&navigator);
    }
}

TEST_F(ExportedPrintsTest, ThePrintingPageMidRun) {
    test::InstalledTheme theme;
    container.read(appModuleProvider)->set(AppModule::export_);
    showing(u"Film Mix"_s);
    queue(u"Film Mix"_s, {u"Dialogue"_s, u"Music"_s});
    queue(u"Trailer"_s, {u"Full Mix"_s, u"Stems"_s, u"Alt"_s});
    queue(u"Teaser"_s, {u"Main"_s});
    daw->plays[u"Stems"_s] = Play::waitsForStop;
    open();
    run->toggleExpanded(1);
    ASSERT_TRUE(bouncing(u"Stems"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(run->view().doneSessions, std::set<int>{0});
    EXPECT_EQ(footerStatus(), u"Bouncing"_s);
    EXPECT_NE(footer()->findChild<QWidget *>(u"footerRing"_s), nullptr);
    test::saveScreenshot(navigator, u"printing-page.png"_s);
}

// Printing reaches no local server.
class NoLocalServer final : public LocalServerApi {
public:
    QCoro::Task<HttpResponse> get(const QString &) override {
        throw Failure(u"not used"_s);
        co_return HttpResponse{};
    }
    QCoro::Task<HttpResponse> post(const QString &, std::optional<nlohmann::json>, QueryParameters) override {
        throw Failure(u"not used"_s);
        co_return HttpResponse{};
    }
};

// The page printing through the Pro Tools automations on ptsl-sim: opening a session is what a
// user would do in Pro Tools (the sim's inbox), and osascript plays the real-time bounce window.
class ExportedPrintsOnPtslSim : public ExportedPrintsTest {
protected:
    using Json = nlohmann::ordered_json;

    void startSim(const Json &script) {
        // PTSL's limits run on this clock too; the short pauses it is moved on by must never add
        // up to one while a loaded machine is slow to answer on the real socket.
        clock.holdFrom(5s);
        Json kick = Json::array({test::simTrack("Kick")});
        Json document = test::simSessions(pathOf(u"Alpha"_s), kick, {{pathOf(u"Beta"_s), kick}});
        document["script"] = script;
        sim = std::make_unique<test::PtslSim>(document);
        container.read(sessionInfoProvider)->setSessionName(u"Alpha"_s);
        shown = QString::fromStdString(pathOf(u"Alpha"_s));
        context.sessions.openSession = [this](QString path, Daw) -> QCoro::Task<> {
            opened << path;
            shown = path;
            QFile inbox(sim->inbox());
            if (inbox.open(QIODevice::Append)) {
                inbox.write(Json{{"open", path.toStdString()}}.dump().append("\n").c_str());
            }
            container.read(sessionInfoProvider)->setSessionName(QFileInfo(path).completeBaseName());
            co_return;
        };
        context.automations = [this] {
            return std::make_unique<ProToolsAutomations>(
                ProToolsAutomations::Services{clock, processes, notifications, sim->address()},
                std::make_unique<NoLocalServer>());
        };
        processes.onContaining(u"osascript"_s, u"key code 53"_s);
        processes.on(u"osascript"_s).result.stdErr = u"@@@BOUNCING@@@ Bouncing Time Remaining 1:30"_s;
    }

    std::string pathOf(const QString &session) const {
        return QDir(sessions.path()).filePath(session + u".ptx"_s).toStdString();
    }

    // A session of Kick-only prints, bounced into its own folder.
    void queueOnSim(const QString &session, const QStringList &prints, Method method = Method::offline) {
        auto data = ExportDataModel::create();
        data->baseFileName = session;
        data->location = LocationModel{true, {}};
        data->method = method;
        for (const QString &name : prints) {
            PrintModel::Args args;
            args.name = name;
            args.selected = true;
            TrackModel::Args kick;
            kick.name = u"Kick"_s;
            kick.selected = true;
            args.tracks.emplace_back(kick);
            data->addPrint(PrintModel::create(args));
        }
        container.read(exportSessionStateProvider)
            ->addSession(ZeltaSessionExport({.daw = Daw::protools,
                                             .data = data,
                                             .sessionName = session,
                                             .sessionPath = QString::fromStdString(pathOf(session))}));
    }

    std::vector<Json> exportMixes() const {
        std::vector<Json> found;
        for (const Json &request : sim->requests()) {
            if (request["command"] == "ExportMix") {
                found.push_back(request);
            }
        }
        return found;
    }

    QTemporaryDir sessions;
    test::FakeProcessRunner processes;
    UnavailableDesktopNotifications notifications;
    std::unique_ptr<test::PtslSim> sim;
};

// The second print of the first session is refused by its file name: its failure is shown, the
// rest of that session is skipped, and the second session is opened and bounced from its first
// print, its files on disk.
TEST_F(ExportedPrintsOnPtslSim, ARefusedPrintFailsItsSessionAndTheNextSessionIsBouncedWhole) {
    startSim(Json::array({{{"command", "ExportMix"},
                           {"body_contains", "Alpha_Drums"},
                           {"error_json",
                            {{"errors", Json::array({{{"command_error_type", "PT_UnknownError"},
                                                      {"command_error_message", "Disk is full"},
                                                      {"is_warning", false}}})}}}}}));
    queueOnSim(u"Alpha"_s, {u"Vox"_s, u"Drums"_s, u"Bass"_s});
    queueOnSim(u"Beta"_s, {u"Keys"_s, u"Pads"_s});
    open();

    ASSERT_TRUE(runUntil([&] { return !run->runLive(); }));
    QCoreApplication::processEvents();
    const PrintRunView &view = run->view();
    EXPECT_EQ(view.failedSessions, std::set<int>{0});
    EXPECT_EQ(view.doneSessions, std::set<int>{1});
    const QString failure = view.finishedPrintStates.at(0).at(1).failure;
    EXPECT_TRUE(failure.startsWith(u"Pro Tools did not bounce"_s)) << failure.toStdString();
    EXPECT_TRUE(failure.contains(u"Disk is full"_s)) << failure.toStdString();
    EXPECT_TRUE(log.contains(u"Export failed for Drums: "_s + failure));
    EXPECT_EQ(opened, QStringList{QString::fromStdString(pathOf(u"Beta"_s))});

    int betaFiles = 0;
    for (const Json &request : exportMixes()) {
        const std::string body = request["body"].dump();
        EXPECT_EQ(body.find("Alpha_Bass"), std::string::npos) << "the rest of the failed session is skipped";
        betaFiles += request["open_session"] == pathOf(u"Beta"_s) ? 1 : 0;
    }
    EXPECT_EQ(betaFiles, 2);
    for (const PrintStates &state : view.finishedPrintStates.at(1)) {
        ASSERT_FALSE(state.print->paths.empty()) << state.print->name.toStdString();
        for (const QString &path : state.print->paths) {
            EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        }
    }
    EXPECT_FALSE(busy());
}

// "Stop printing" during a real-time print presses Escape in the bounce window; the session ends
// cancelled and the next one is never opened.
TEST_F(ExportedPrintsOnPtslSim, StopInARealTimePrintPressesEscapeAndEndsTheRun) {
    startSim(Json::array());
    queueOnSim(u"Alpha"_s, {u"Vox"_s, u"Drums"_s}, Method::online);
    queueOnSim(u"Beta"_s, {u"Keys"_s});
    open();
    // The bounce window has been polled: the print runs in real time.
    const auto polled = [&] {
        return std::any_of(processes.calls().begin(), processes.calls().end(),
                           [](const ProcessRequest &call) { return call.program == u"osascript"_s; });
    };
    ASSERT_TRUE(runUntil(polled));
    click(u"Stop printing"_s);

    ASSERT_TRUE(runUntil([&] { return !run->runLive(); }));
    QCoreApplication::processEvents();
    const bool escaped = std::any_of(processes.calls().begin(), processes.calls().end(), [](const ProcessRequest &call) {
        return call.args.join(u" "_s).contains(u"key code 53"_s);
    });
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(opened.isEmpty()) << "Beta is never opened";
    EXPECT_EQ(exportMixes().size(), 1U) << "Drums is never bounced";
    EXPECT_TRUE(run->view().doneSessions.empty());
    EXPECT_TRUE(run->view().failedSessions.empty());
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Resume printing"_s}));
    EXPECT_FALSE(busy());
}

} // namespace
} // namespace kavrin
