/*
 * Runs the Pro Tools import driver against a fake set of steps and checks which calls it makes, in
 * what order, what it logs and which failure reaches the caller. The fake and the recording
 * notifications append to one trace, and a table of cases turns options on, makes named calls fail
 * or sets the Stop in the middle of a call. Expected traces are put together from shared pieces
 * for preparation, routing, strip silence, finish and cleanup. Further tests cover what the trace
 * can't show: the reported records, renames, session values, the outcome of each step and the
 * rounding of strip values.
 */
#include "features/import/pro_tools_import_driver.h"

#include "base/async/errors.h"
#include "log_capture.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <QSet>

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Records every call into the run's trace (shared with the notifications), fails the calls named
// in `failing` and sets the Stop while the call named in `stopDuring` runs.
class FakeSteps final : public ProToolsImportSteps {
public:
    // Keeps references only, so the trace and the container must outlive the fake.
    FakeSteps(QStringList &trace, ProviderContainer &providers) : trace_(trace), providers_(providers) {}

    // The defaults describe a run without trouble, so a case sets only what differs from it.
    bool english = true;
    ProToolsSessionInfo sessionInfo;
    // These two answer the window survey and decide what is restored at the end: with Edit closed
    // and Mix open, the driver shows the Mix window and closes the Edit window again.
    bool editOpen = true;
    bool mixOpen = false;
    std::vector<ImportFailure> failures;
    std::vector<ImportRename> renames;
    // The jobs the engine was handed.
    std::vector<ImportJob> jobs;
    // Answer of pageShown(); when false the driver leaves out the failure dialog, yet the caller
    // still gets the failure.
    bool shown = true;
    // Names without arguments, so a name fails at each of its calls. Failing focusZelta is only
    // logged during the preparation, but the second focusZelta, after the import, ends the run.
    QSet<QString> failing;
    QString stopDuring;
    // What the failure dialog was given; stays empty when the dialog is not shown.
    std::vector<ImportFailure> reported;
    StepOutcome stripOutcome = StepOutcome::done();

    QCoro::Task<bool> ensureProToolsEnglish() override {
        hit(u"ensureProToolsEnglish"_s);
        co_return english;
    }
    QCoro::Task<ProToolsSessionInfo> getProToolsSessionInfo() override {
        hit(u"getProToolsSessionInfo"_s);
        co_return sessionInfo;
    }
    QCoro::Task<QString> pgrepProTools() override {
        hit(u"pgrepProTools"_s);
        // The newline imitates command output; the expected log line "Pro Tools is running: 4242"
        // shows that the driver trims it.
        co_return u"4242\n"_s;
    }
    // If hit() throws, the exception is kept in the task and comes out where the driver awaits it.
    // The other one-line steps work the same way.
    QCoro::Task<> focusZelta() override { co_return hit(u"focusZelta"_s); }
    QCoro::Task<bool> hasProToolsWindowOpen(QString titleFragment) override {
        hit(u"hasProToolsWindowOpen"_s, titleFragment);
        // Any fragment other than "Edit:" gets the answer for the Mix window.
        co_return titleFragment == u"Edit:"_s ? editOpen : mixOpen;
    }
    QCoro::Task<> closeProToolsWindow(QString titleFragment) override {
        co_return hit(u"closeProToolsWindow"_s, titleFragment);
    }
    QCoro::Task<> setEditView() override { co_return hit(u"setEditView"_s); }
    QCoro::Task<> setMixView() override { co_return hit(u"setMixView"_s); }
    QCoro::Task<> closeScrollToView() override { co_return hit(u"closeScrollToView"_s); }
    QCoro::Task<> openColorPalette() override { co_return hit(u"openColorPalette"_s); }
    // Writes to the trace directly instead of through hit(), so naming this call in `failing` or
    // `stopDuring` has no effect. The same goes for closeMemoryLocationChannel.
    void openMemoryLocationChannel() override { trace_ << u"openMemoryLocationChannel"_s; }
    QCoro::Task<> createMemoryLocation() override { co_return hit(u"createMemoryLocation"_s); }
    QCoro::Task<> selectMemoryLocation() override { co_return hit(u"selectMemoryLocation"_s); }
    QCoro::Task<> clearMemoryLocation() override { co_return hit(u"clearMemoryLocation"_s); }
    void closeMemoryLocationChannel() override { trace_ << u"closeMemoryLocationChannel"_s; }
    QCoro::Task<ImportReport> createCommandBatch(const ImportJob &job, ImportReportSink told) override {
        // Throws before the job is stored when the call is set to fail, so `jobs` then stays
        // empty.
        hit(u"createCommandBatch"_s);
        jobs.push_back(job);
        // The sink may be empty, as in the runs that pass {}, and calling an empty one would
        // throw.
        if (told && !renames.empty()) {
            // The sink hears of the renames alone; the failures travel only in the returned
            // report.
            told({.renames = renames});
        }
        co_return ImportReport{.renames = renames, .failures = failures};
    }
    QCoro::Task<> setTrackHeight(int steps) override { co_return hit(u"setTrackHeight"_s, QString::number(steps)); }
    QCoro::Task<> wait(std::chrono::milliseconds duration) override {
        // Records the duration without waiting, so the pause of 1000 in the routing costs the
        // tests no time.
        co_return hit(u"wait"_s, QString::number(duration.count()));
    }
    QCoro::Task<> setRoutesNew() override { co_return hit(u"setRoutesNew"_s); }
    QCoro::Task<> tracksToWindow() override { co_return hit(u"tracksToWindow"_s); }
    QCoro::Task<StepOutcome> stripSilence(StripSilenceSettings s) override {
        hit(u"stripSilence"_s,
            u"%1 %2 %3 %4"_s.arg(s.threshold).arg(s.minimumDuration).arg(s.startPad).arg(s.endPad));
        co_return stripOutcome;
    }
    QCoro::Task<> closeStripSilence() override { co_return hit(u"closeStripSilence"_s); }
    QCoro::Task<> closeAllProtoolsRoutingFolders() override { co_return hit(u"closeAllProtoolsRoutingFolders"_s); }
    bool pageShown() const override { return shown; }
    QCoro::Task<> showImportFailedDialog(std::vector<ImportFailure> list) override {
        // Only the count goes into the trace; the records themselves are kept for the tests that
        // compare them.
        hit(u"showImportFailedDialog"_s, QString::number(list.size()));
        reported = std::move(list);
        co_return;
    }

private:
    // The order matters. The call is recorded first, so a failing call still appears in the trace,
    // and the Stop is set before a possible throw, so one call can do both. For example, name
    // "setTrackHeight" with argument "5" is recorded as "setTrackHeight 5", but matched against
    // `failing` and `stopDuring` as "setTrackHeight".
    void hit(const QString &name, const QString &argument = {}) {
        trace_ << (argument.isEmpty() ? name : name + u' ' + argument);
        if (name == stopDuring) {
            // The same provider the driver reads, so the Stop is seen at the driver's next check,
            // not inside the running step.
            providers_.read(importStopRequestedProvider)->setValue(true);
        }
        if (failing.contains(name)) {
            throw Failure(name + u" failed"_s);
        }
    }

    QStringList &trace_;
    ProviderContainer &providers_;
};

const QString importingIntoProTools = u"Importing your audio files into Pro Tools"_s;
const QString stripping = u"Stripping silence from your tracks is Pro Tools"_s;

// Steps 1 to 11 of a run whose blocks all work, with the Edit window open and the Mix window not.
const QStringList start{
    u"ensureProToolsEnglish"_s,
    u"getProToolsSessionInfo"_s,
    u"pgrepProTools"_s,
    u"create 1: Zelta! is"_s,
    u"show 1: "_s + importingIntoProTools,
    u"focusZelta"_s,
    u"hasProToolsWindowOpen Edit:"_s,
    u"hasProToolsWindowOpen Mix:"_s,
    u"closeProToolsWindow Mix:"_s,
    u"setEditView"_s,
    u"closeScrollToView"_s,
    u"openColorPalette"_s,
    u"openMemoryLocationChannel"_s,
    u"createMemoryLocation"_s,
    u"createCommandBatch"_s,
    u"show 1: "_s + importingIntoProTools,
};
// Routing has its own notification, number 2, inside number 1. The first six entries end with
// setRoutesNew, which is what a run shows when that call throws: "close 2" is then missing.
const QStringList routing{
    u"create 2: Zelta! is"_s, u"show 2: Routing your tracks in Pro Tools"_s,
    u"setEditView"_s,         u"setTrackHeight 3"_s,
    u"wait 1000"_s,           u"setRoutesNew"_s,
    u"close 2"_s,
};
// Begins with a focusZelta of its own, on top of the one that follows the import, so a trace with
// strip silence has two in a row. The first four entries end at stripSilence, as in the run where
// it throws.
const QStringList strip{u"focusZelta"_s, u"tracksToWindow"_s, u"show 1: "_s + stripping,
                        u"stripSilence -90 4000 336 0"_s, u"closeStripSilence"_s};
// Steps 17 to 19 with the kept track height.
const QStringList finish{u"setTrackHeight 5"_s, u"close 1"_s, u"focusZelta"_s};
// Runs after a Stop and after a failure in routing, strip silence or the view restore, and comes
// before the failure dialog. Only runs that end before the memory location step lack it.
const QStringList memoryLocationPutBack{u"selectMemoryLocation"_s, u"clearMemoryLocation"_s,
                                        u"closeMemoryLocationChannel"_s};

struct DriverCase {
    const char *name;
    // Called just before the run, with the fake and the container the driver will use.
    std::function<void(FakeSteps &, ProviderContainer &)> arrange;
    QStringList trace;
    // The failure that reaches the caller; none: the run ends normally.
    std::optional<QString> failure;
    // Lines the run logs, in this order (other lines may lie between).
    QStringList logs = {};
};

// Two records, so the dialog's count reads 2. The error type in the first one leads to the message
// about files that could not be found.
std::vector<ImportFailure> twoFailures() {
    return {{u"Kick In"_s, u"{\"command_error_type\": \"PT_FileNotFound\"}"_s}, {u""_s, u""_s}};
}

// Routing is switched by this store and not by the job: the cases pass an empty ImportJob and are
// still routed.
void routingOn(ProviderContainer &providers) { providers.read(routeOutputProvider)->setRoutingActive(true); }
void moveOn(ProviderContainer &providers) { providers.read(routeOutputProvider)->setMoveTracksToFolder(true); }
void stripOn(ProviderContainer &providers) { providers.read(instrumentNotifierProvider)->setStripSilenceActive(true); }

void PrintTo(const DriverCase &c, std::ostream *os) { *os << c.name; }

// A case without a `.failure` must end normally, and one without `.logs` checks no log lines. The
// pieces joined with + must stand in the order of the run, since the whole trace is compared.
const DriverCase driverCases[] = {
    {.name = "EverythingOff",
     .arrange = [](FakeSteps &, ProviderContainer &) {},
     .trace = start + QStringList{u"focusZelta"_s} + finish + memoryLocationPutBack,
     .logs = {u"Pro Tools is running: 4242"_s, u"IMPORT STARTED STEP 1"_s, u"FINISH STEP 1"_s,
              u"IMPORT STARTED STEP 2"_s, u"FINISH STEP 2"_s, u"IMPORT STARTED STEP Memory Location"_s,
              u"IMPORT STARTED STEP 3"_s, u"FINISH STEP 3"_s}},
    {.name = "RoutingStripAndMoveOn",
     .arrange = [](FakeSteps &, ProviderContainer &providers) {
         // All three are on, so the folders are closed too, after strip silence and before the
         // track height is put back. The two cases below show that this takes both routing and
         // moving the tracks.
         routingOn(providers);
         moveOn(providers);
         stripOn(providers);
     },
     .trace = start + routing + QStringList{u"focusZelta"_s} + strip +
              QStringList{u"closeAllProtoolsRoutingFolders"_s} + finish + memoryLocationPutBack},
    {.name = "MoveTracksWithoutRoutingLeavesTheFolders",
     .arrange = [](FakeSteps &, ProviderContainer &providers) { moveOn(providers); },
     .trace = start + QStringList{u"focusZelta"_s} + finish + memoryLocationPutBack},
    {.name = "RoutingWithoutMoveTracks",
     .arrange = [](FakeSteps &, ProviderContainer &providers) { routingOn(providers); },
     .trace = start + routing + QStringList{u"focusZelta"_s} + finish + memoryLocationPutBack},
    {.name = "FailuresAreReportedLast",
     .arrange = [](FakeSteps &steps, ProviderContainer &) { steps.failures = twoFailures(); },
     .trace = start + QStringList{u"focusZelta"_s} + finish + memoryLocationPutBack +
         QStringList{u"showImportFailedDialog 2"_s},
     .failure = u"One or more audio files could not be found. Check that the files still exist, then try again."_s},
    {.name = "NoReportOnceThePageIsGone",
     .arrange = [](FakeSteps &steps, ProviderContainer &) {
         // With the page gone the trace ends at the cleanup, without "showImportFailedDialog 2",
         // while the failure text stays the same as in the case above.
         steps.failures = twoFailures();
         steps.shown = false;
     },
     .trace = start + QStringList{u"focusZelta"_s} + finish + memoryLocationPutBack,
     .failure = u"One or more audio files could not be found. Check that the files still exist, then try again."_s},
    {.name = "EngineFailureBecomesARecord",
     .arrange = [](FakeSteps &steps, ProviderContainer &) { steps.failing = {u"createCommandBatch"_s}; },
     .trace = start + QStringList{u"focusZelta"_s} + finish + memoryLocationPutBack +
         QStringList{u"showImportFailedDialog 1"_s},
     .failure = u"Pro Tools could not complete the import. Make sure no Pro Tools dialog or window is open, then try again."_s,
     .logs = {u"IMPORT STARTED STEP 3"_s, u"Error STEP 3: createCommandBatch failed"_s}},
    {.name = "StopDuringTheImportSkipsRoutingStripAndReport",
     .arrange = [](FakeSteps &steps, ProviderContainer &providers) {
         // Everything optional is on, to show that the Stop is what skips it. After the engine
         // returns, the driver shows and closes notification 1, but leaves out focus, strip
         // silence, track height and the dialog.
         routingOn(providers);
         moveOn(providers);
         stripOn(providers);
         steps.failures = twoFailures();
         steps.stopDuring = u"createCommandBatch"_s;
         // The opposite of the default windows, so the trace proves that they are restored after a
         // Stop as well.
         steps.editOpen = false;
         steps.mixOpen = true;
     },
     .trace = start + QStringList{u"close 1"_s, u"setMixView"_s, u"closeProToolsWindow Edit:"_s} +
              memoryLocationPutBack,
     .failure = u"One or more audio files could not be found. Check that the files still exist, then try again."_s},
    {.name = "StopDuringRoutingSkipsStripAndReport",
     .arrange = [](FakeSteps &steps, ProviderContainer &providers) {
         // The routing block runs to its "close 2" although the Stop came within it. One
         // focusZelta and "close 1" follow, but neither the strip silence that is switched on nor
         // the track height.
         routingOn(providers);
         stripOn(providers);
         steps.failures = twoFailures();
         steps.stopDuring = u"setRoutesNew"_s;
     },
     .trace = start + routing + QStringList{u"focusZelta"_s, u"close 1"_s} + memoryLocationPutBack,
     .failure = u"One or more audio files could not be found. Check that the files still exist, then try again."_s},
    {.name = "ProToolsNotInEnglishTouchesNothing",
     .arrange = [](FakeSteps &steps, ProviderContainer &) { steps.english = false; },
     .trace = {u"ensureProToolsEnglish"_s},
     .failure = u"Pro Tools is not set to English: nothing was imported"_s},
    {.name = "MixOpenAndEditClosedAreRestored",
     .arrange = [](FakeSteps &steps, ProviderContainer &) {
         // The driver closes the Mix window and sets the Edit view during preparation whatever was
         // open. At the end it shows Mix first and closes Edit afterwards, the reverse of that.
         steps.editOpen = false;
         steps.mixOpen = true;
     },
     .trace = start + QStringList{u"focusZelta"_s} + finish +
         QStringList{u"setMixView"_s, u"closeProToolsWindow Edit:"_s} + memoryLocationPutBack},
    {.name = "GuardedBlocksLogAndGoOn",
     .arrange = [](FakeSteps &steps, ProviderContainer &) {
         // Each failure costs only the rest of its own block. When closing the Mix window throws,
         // setEditView, closeScrollToView and openColorPalette are skipped, but the memory
         // location and the import go on. A failing selectMemoryLocation doesn't keep
         // clearMemoryLocation from being called, and the run ends normally.
         steps.failing = {u"pgrepProTools"_s, u"closeProToolsWindow"_s, u"createMemoryLocation"_s,
                          u"selectMemoryLocation"_s, u"clearMemoryLocation"_s};
     },
     .trace = QStringList{u"ensureProToolsEnglish"_s, u"getProToolsSessionInfo"_s, u"pgrepProTools"_s,
                 u"create 1: Zelta! is"_s, u"show 1: "_s + importingIntoProTools, u"focusZelta"_s,
                 u"hasProToolsWindowOpen Edit:"_s, u"hasProToolsWindowOpen Mix:"_s, u"closeProToolsWindow Mix:"_s,
                 u"openMemoryLocationChannel"_s, u"createMemoryLocation"_s, u"createCommandBatch"_s,
                 u"show 1: "_s + importingIntoProTools, u"focusZelta"_s} +
         finish + memoryLocationPutBack,
     .logs = {u"Error STEP 2: closeProToolsWindow failed"_s,
              u"Error STEP Memory location: createMemoryLocation failed"_s,
              u"Error recalling memory location: selectMemoryLocation failed"_s,
              u"Error clearing memory location: clearMemoryLocation failed"_s}},
    {.name = "FocusFailingInThePreparationIsLogged",
     .arrange = [](FakeSteps &steps, ProviderContainer &) { steps.failing = {u"focusZelta"_s}; },
     .trace = start + QStringList{u"focusZelta"_s} + memoryLocationPutBack,
     .failure = u"focusZelta failed"_s,
     .logs = {u"IMPORT STARTED STEP 1"_s, u"Error STEP 1: focusZelta failed"_s, u"IMPORT STARTED STEP 2"_s}},
    {.name = "FailingSurveyEndsTheRunBeforeAnythingChanged",
     .arrange = [](FakeSteps &steps, ProviderContainer &) { steps.failing = {u"hasProToolsWindowOpen"_s}; },
     .trace = start.mid(0, 7),
     .failure = u"hasProToolsWindowOpen failed"_s},
    {.name = "FailingStripStillRestoresAndClears",
     .arrange = [](FakeSteps &steps, ProviderContainer &providers) {
         // Two problems meet here: the engine returned failed files and strip silence throws. The
         // caller gets the strip silence failure, the dialog is not shown, and closeStripSilence
         // and the finish are skipped.
         stripOn(providers);
         steps.failures = twoFailures();
         steps.failing = {u"stripSilence"_s};
         steps.editOpen = false;
         steps.mixOpen = true;
     },
     .trace = start + QStringList{u"focusZelta"_s} + strip.mid(0, 4) +
         QStringList{u"setMixView"_s, u"closeProToolsWindow Edit:"_s} + memoryLocationPutBack,
     .failure = u"stripSilence failed"_s},
    {.name = "FailingRoutingStillRestoresAndClears",
     .arrange = [](FakeSteps &steps, ProviderContainer &providers) {
         // The throw leaves the run before the focus and finish steps. With the default windows
         // there is nothing to restore, so only the memory location is put back.
         routingOn(providers);
         steps.failing = {u"setRoutesNew"_s};
     },
     .trace = start + routing.mid(0, 6) + memoryLocationPutBack,
     .failure = u"setRoutesNew failed"_s},
    {.name = "FailingViewRestoreStillClears",
     .arrange = [](FakeSteps &steps, ProviderContainer &) {
         // These window states make the driver call setMixView at the end, the call that fails
         // here. Closing the Edit window is then skipped, and this failure reaches the caller
         // instead of the one about the files.
         steps.editOpen = false;
         steps.mixOpen = true;
         steps.failures = twoFailures();
         steps.failing = {u"setMixView"_s};
     },
     .trace = start + QStringList{u"focusZelta"_s} + finish + QStringList{u"setMixView"_s} + memoryLocationPutBack,
     .failure = u"setMixView failed"_s},
};

// Shared by the table cases and, through ProToolsImportDriver, by the plain tests.
struct DriverTraces : ::testing::TestWithParam<DriverCase> {
    DriverTraces() {
        // The stores as the batch page leaves them; the cases switch on what they need.
        const auto store = providers.read(instrumentNotifierProvider);
        // A fresh store starts with strip silence on, which would add its steps to each trace.
        store->setStripSilenceActive(false);
        // This is the height the finish piece expects as "setTrackHeight 5", after routing has
        // used 3.
        store->setTrackHeight(5);
        // Fractions on purpose: -90.7 has to become -90, not -91, and -0.5 has to become 0.
        store->setStripTreshold(-90.7);
        store->setStripDuration(4000.2);
        store->setClipStart(336.9);
        store->setClipEnd(-0.5);
    }

    // Declared first because `steps` takes references to `providers` and `trace`, and members are
    // set up in the order they are declared.
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    QStringList trace;
    test::RecordingNotifications notifications{&trace};
    // The driver takes a shared pointer; the fixture keeps its own so that tests can read the fake
    // after the run.
    std::shared_ptr<FakeSteps> steps = std::make_shared<FakeSteps>(trace, providers);
};

TEST_P(DriverTraces, CallTheStepsInOrder) {
    const DriverCase &c = GetParam();
    // Must come before the run, and after the fixture's constructor, whose values it overrides.
    c.arrange(*steps, providers);
    test::LogCapture log;
    std::optional<QString> failure;
    try {
        test::runTask(runProToolsImport(steps, providers, notifications, ImportJob{}, {}));
    } catch (...) {
        // Turns whatever was thrown into its text. A run that ends normally leaves `failure`
        // empty, which is compared as well.
        failure = errorText(std::current_exception());
    }
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(failure, c.failure);
    const QStringList messages = log.messages();
    // Each search starts after the previous match, which checks the order while letting other
    // lines lie between. If a line is found at 5, the next search starts at 6.
    qsizetype from = 0;
    for (const QString &line : c.logs) {
        const qsizetype at = messages.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing or out of order: " << line.toStdString();
        // A missing line leaves the start where it was, so the lines after it are still looked for
        // and one gap is reported once.
        from = at < 0 ? from : at + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(ProToolsImportDriver, DriverTraces, ::testing::ValuesIn(driverCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Gives the plain tests a suite of their own, since googletest doesn't let TEST_F and TEST_P share
// one. They have no parameter and must not call GetParam().
struct ProToolsImportDriver : DriverTraces {};

TEST_F(ProToolsImportDriver, TheEnginesThrowIsReportedAsTheImportsOwnRecord) {
    steps->failing = {u"createCommandBatch"_s};
    // Reported, and the session's import fails: nothing counts it as imported.
    EXPECT_THROW(test::runTask(runProToolsImport(steps, providers, notifications, ImportJob{}, {})), Failure);
    // A throw from the engine brings no records, so the driver makes one itself, named "import",
    // with the text of the exception.
    EXPECT_EQ(steps->reported, (std::vector<ImportFailure>{{u"import"_s, u"createCommandBatch failed"_s}}));
}

TEST_F(ProToolsImportDriver, TheEnginesRecordsReachTheReportAsTheyCame) {
    steps->failures = twoFailures();
    EXPECT_THROW(test::runTask(runProToolsImport(steps, providers, notifications, ImportJob{}, {})), Failure);
    // The same two records in the same order; the driver adds none of its own when the engine
    // returned normally.
    EXPECT_EQ(steps->reported, twoFailures());
}

// The engine gets the job as handed in and tells the sink its renames before the routing, which
// addresses the tracks by the names Pro Tools gave, also when a group failed.
TEST_F(ProToolsImportDriver, HandsTheJobToTheEngineAndItsRenamesOnBeforeTheRouting) {
    // Needed for setRoutesNew to be called at all; the option in the job below is only checked for
    // reaching the engine unchanged.
    providers.read(routeOutputProvider)->setRoutingActive(true);
    ImportJob job;
    job.tracks = {{.path = u"/stems/Kick.wav"_s, .name = u"Kick"_s, .oldName = u"Kick.wav"_s, .type = u"Drums"_s}};
    job.options.routing = true;
    // The 0 is the index of the track in the job, here Kick, and the text is its new name.
    steps->renames = {{0, u"Kick 1"_s}};
    steps->failures = twoFailures();
    std::vector<ImportReport> sunk;
    EXPECT_THROW(test::runTask(runProToolsImport(steps, providers, notifications, job,
                                                 [&](const ImportReport &report) {
                                                     // Written into the same trace as the steps, which
                                                     // makes the order of the sink and the routing
                                                     // comparable.
                                                     trace << u"report"_s;
                                                     sunk.push_back(report);
                                                 })),
                 Failure);
    // An assertion that stops the test, because the next lines read the first job.
    ASSERT_EQ(steps->jobs.size(), 1u);
    EXPECT_EQ(steps->jobs[0].tracks, job.tracks);
    EXPECT_EQ(steps->jobs[0].options, job.options);
    // Exactly one call of the sink, with the renames and without the failures that the engine also
    // returned.
    EXPECT_EQ(sunk, (std::vector<ImportReport>{{.renames = {{0, u"Kick 1"_s}}}}));
    const auto report = trace.indexOf(u"report"_s);
    // indexOf gives -1 for a missing entry, so a sink that was not called fails here, and a
    // routing that did not run fails on the next line.
    EXPECT_GT(report, trace.indexOf(u"createCommandBatch"_s));
    EXPECT_LT(report, trace.indexOf(u"setRoutesNew"_s));
}

TEST_F(ProToolsImportDriver, ThePreparationClearsTheImportFlowFlags) {
    const auto flow = providers.read(importStateFlowProvider);
    // Both start out true so that the run has something to clear.
    flow->setClassifying(true);
    flow->setConvertingToMono(true);
    test::runTask(runProToolsImport(steps, providers, notifications, ImportJob{}, {}));
    EXPECT_FALSE(flow->isClassifying);
    EXPECT_FALSE(flow->isConvertingToMono);
}

// What the session refresh stores from each answer: the keys in order up to the first missing one.
TEST_F(ProToolsImportDriver, TheSessionRefreshStoresKeysUpToTheFirstMissingOne) {
    // The depth is a number in the answer but text in the store, hence 24 against "24".
    struct Case {
        ProToolsSessionInfo info;
        QString name, path;
        int rate;
        QString depth;
    };
    // The order is name, path, sample rate, bit depth. In the second case the rate is missing, so
    // the depth of 24 is not stored either and stays "16"; in the third the missing name holds
    // back everything after it.
    const Case cases[] = {
        {{u"Song"_s, u"/S/Song.ptx"_s, 48000, 24}, u"Song"_s, u"/S/Song.ptx"_s, 48000, u"24"_s},
        {{u"Song"_s, u"/S/Song.ptx"_s, std::nullopt, 24}, u"Song"_s, u"/S/Song.ptx"_s, 44100, u"16"_s},
        {{std::nullopt, u"/S/Song.ptx"_s, 48000, 24}, u"Old"_s, u"/Old.ptx"_s, 44100, u"16"_s},
        {{}, u"Old"_s, u"/Old.ptx"_s, 44100, u"16"_s},
    };
    const auto session = providers.read(sessionInfoProvider);
    for (const Case &c : cases) {
        // Set again for each case, because the container is shared and would keep the values of
        // the case before.
        session->setSessionName(u"Old"_s);
        session->setSessionPath(u"/Old.ptx"_s);
        session->setSessionSampleRate(44100);
        session->setSessionBitDepth(16);
        steps->sessionInfo = c.info;
        // Without this the last entry could come from an earlier run, and the check on it would
        // prove nothing.
        trace.clear();
        test::runTask(runProToolsImport(steps, providers, notifications, ImportJob{}, {}));
        EXPECT_EQ(session->sessionName, c.name);
        EXPECT_EQ(session->sessionPath, c.path);
        EXPECT_EQ(session->sessionSampleRate, c.rate);
        EXPECT_EQ(session->sessionBitDepth, c.depth);
        // The last call of a run without failures, so a missing key neither ends the run nor cuts
        // it short.
        EXPECT_EQ(trace.back(), u"closeMemoryLocationChannel"_s) << "the run went on";
    }
}

// What each step of a run came to, as the import card shows it: a step that was off, skipped by the
// engine or failed is never reported done, and a failing run still tells its steps.
TEST_F(ProToolsImportDriver, EachStepTellsItsOutcome) {
    const QString notFound =
        u"One or more audio files could not be found. Check that the files still exist, then try again."_s;
    const QString stripSkipped = u"The local server can't set Strip Silence here (Bad response: 501)"_s;
    struct Case {
        const char *name;
        std::function<void(FakeSteps &, ProviderContainer &)> arrange;
        // An empty outcome means the run ended before it reached that step, which differs from a
        // step that was skipped and has a reason.
        ImportStepOutcomes steps;
        bool fails = false;
    };
    // A skipped step carries its reason as text, and that text is compared too. When the files are
    // not found, routing and strip silence still tell that they were off.
    const Case cases[] = {
        {"EverythingOff", [](FakeSteps &, ProviderContainer &) {},
         {StepOutcome::done(), StepOutcome::skipped(u"Routing is off"_s),
          StepOutcome::skipped(u"Strip Silence is off"_s)}},
        {"EverythingOn",
         [](FakeSteps &, ProviderContainer &providers) {
             routingOn(providers);
             stripOn(providers);
         },
         {StepOutcome::done(), StepOutcome::done(), StepOutcome::done()}},
        {"StripSkippedByTheEngine",
         [&](FakeSteps &steps, ProviderContainer &providers) {
             stripOn(providers);
             // A skip told by the engine is not a failure: the run returns normally and passes the
             // engine's reason on unchanged.
             steps.stripOutcome = StepOutcome::skipped(stripSkipped);
         },
         {StepOutcome::done(), StepOutcome::skipped(u"Routing is off"_s), StepOutcome::skipped(stripSkipped)}},
        {"StripThrows",
         [](FakeSteps &steps, ProviderContainer &providers) {
             // The import had already worked, so it stays done although the run as a whole fails.
             stripOn(providers);
             steps.failing = {u"stripSilence"_s};
         },
         {StepOutcome::done(), StepOutcome::skipped(u"Routing is off"_s),
          StepOutcome::failed(u"stripSilence failed"_s)},
         true},
        {"RoutingThrows",
         [](FakeSteps &steps, ProviderContainer &providers) {
             routingOn(providers);
             // Strip silence is on, yet its outcome stays empty, because the routing throws before
             // its turn.
             stripOn(providers);
             steps.failing = {u"setRoutesNew"_s};
         },
         {StepOutcome::done(), StepOutcome::failed(u"setRoutesNew failed"_s), std::nullopt},
         true},
        {"FilesNotFound", [](FakeSteps &steps, ProviderContainer &) { steps.failures = twoFailures(); },
         {StepOutcome::failed(notFound), StepOutcome::skipped(u"Routing is off"_s),
          StepOutcome::skipped(u"Strip Silence is off"_s)},
         true},
        {"NotInEnglish", [](FakeSteps &steps, ProviderContainer &) { steps.english = false; },
         {StepOutcome::failed(u"Pro Tools is not set to English: nothing was imported"_s), std::nullopt, std::nullopt},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new container for each case: options switched on by one case would otherwise still be
        // on in the next. The fixture's own members are not used here.
        ProviderContainer fresh{std::make_shared<MemoryPreferences>()};
        QStringList calls;
        test::RecordingNotifications shown{&calls};
        const auto run = std::make_shared<FakeSteps>(calls, fresh);
        // Strip silence starts on in a fresh store; each case switches on what it needs.
        fresh.read(instrumentNotifierProvider)->setStripSilenceActive(false);
        // Comes after strip silence was switched off, so a case can switch it on again.
        c.arrange(*run, fresh);
        ImportStepOutcomes steps;
        bool failed = false;
        try {
            steps = test::runTask(runProToolsImport(run, fresh, shown, ImportJob{}, {}));
        } catch (const ImportStepsFailure &failure) {
            failed = true;
            // A failing run has no return value, so the outcomes gathered up to the failure travel
            // in the exception. An exception of another type would escape and fail the test.
            steps = failure.steps();
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(steps.importing, c.steps.importing);
        EXPECT_EQ(steps.routing, c.steps.routing);
        EXPECT_EQ(steps.stripSilence, c.steps.stripSilence);
    }
}

// Covers the values the trace cases can't reach. Converting a double outside the range of int, or
// one that is not a number, is undefined in C++, so stripValue has to settle these itself: 1e12
// gives INT_MAX, -1e12 gives INT_MIN and NaN gives 0.
TEST(ProToolsImportDriverValues, StripValuesAreCutTowardZero) {
    const std::pair<double, int> cases[] = {{-90.7, -90}, {336.9, 336}, {-0.5, 0}, {4000.0, 4000}, {1e12, INT_MAX},
                                            {-1e12, INT_MIN}, {std::nan(""), 0}};
    for (const auto &[value, cut] : cases) {
        EXPECT_EQ(stripValue(value), cut) << value;
    }
}

} // namespace
} // namespace kavrin
