/*
 * Drives one import into Pro Tools from the language check to the final report; the run reaches
 * Pro Tools through the ProToolsImportSteps interface. runProToolsImport prepares the windows and
 * the memory location, hands the middle part to importAndFollowUp, and undoes the window and
 * location changes whether that part returns or throws. Results travel two ways: one
 * ImportStepOutcomes is filled in as steps finish, and exceptions carry what ends the run early.
 * AppProToolsImportSteps supplies the real operations, and sessionDialogImport joins it to the
 * runner. The helpers that log or record failures let CancelledError through, so a cancel stays
 * distinguishable.
 */
#include "features/import/pro_tools_import_driver.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/import_error_texts.h"
#include "engines/daw/protools/pro_tools_import_engine.h"
#include "engines/daw/protools/pro_tools_language.h"
#include "engines/daw/protools/pro_tools_routing_driver.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/daw/window_operations.h"
#include "engines/repositories/local_server_api_provider.h"
#include "engines/repositories/ptsl_api_provider.h"
#include "engines/repositories/ptsl_repository.h"
#include "features/import/internal/import_failed_dialog.h"
#include "platform/desktop_notifications.h"
#include "state/providers.h"
#include "state/stop_flag.h"
#include "ui/shell/widget_daw_view.h"

#include <QPointer>
#include <QWidget>

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// NaN is caught first because it fails both range comparisons below and would reach the int
// conversion, which is undefined for it. The clamp comes before the conversion for the same
// reason: 3e9 gives 2147483647, and an infinity ends at the matching limit.
int stripValue(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double cut = std::trunc(value);
    if (cut <= double(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (cut >= double(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return int(cut);
}

QCoro::Task<> closeScrollToView(ProcessRunner &processes) { co_await _dismissScrollToTrackDialog(processes); }

namespace {

const QString importingBody = u"Importing your audio files into Pro Tools"_s;
const QString routingBody = u"Routing your tracks in Pro Tools"_s;
const QString strippingBody = u"Stripping silence from your tracks is Pro Tools"_s;
const QString editWindow = u"Edit:"_s;
const QString mixWindow = u"Mix:"_s;
constexpr int routingTrackHeight = 3;
constexpr std::chrono::milliseconds routingSettle = 1s;

// A block whose failure is logged and passed over; the user's Stop and a closed owner still end
// the run.
QCoro::Task<> guarded(QCoro::Task<> block, QString finished, QString errorPrefix) {
    try {
        // A QCoro task starts running when it is called, so the block may already be under way or
        // have failed before this point; its stored exception surfaces at this co_await, inside
        // the try.
        co_await std::move(block);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        logDebug(errorPrefix + errorText(std::current_exception()));
        co_return;
    }
    if (!finished.isEmpty()) {
        logDebug(finished);
    }
}

// Stores what Pro Tools told, key by key; the first key it lacks ends the refresh.
void storeSessionInfo(const ProToolsSessionInfo &info, SessionInfoNotifier &store) {
    // Each value is stored before the next one is checked, so a gap leaves a partial refresh: with
    // no sample_rate, the new name and path are in the store while rate and bit depth keep their
    // earlier values.
    if (!info.sessionName) {
        throw Failure(u"The Pro Tools session info has no session_name"_s);
    }
    store.setSessionName(*info.sessionName);
    if (!info.sessionPath) {
        throw Failure(u"The Pro Tools session info has no session_path"_s);
    }
    store.setSessionPath(*info.sessionPath);
    if (!info.sampleRate) {
        throw Failure(u"The Pro Tools session info has no sample_rate"_s);
    }
    store.setSessionSampleRate(*info.sampleRate);
    if (!info.bitDepth) {
        throw Failure(u"The Pro Tools session info has no bit_depth"_s);
    }
    store.setSessionBitDepth(*info.bitDepth);
}

QCoro::Task<> refreshSessionInfo(ProToolsImportSteps &steps, std::shared_ptr<SessionInfoNotifier> store) {
    storeSessionInfo(co_await steps.getProToolsSessionInfo(), *store);
}

QCoro::Task<> logProToolsProcess(ProToolsImportSteps &steps) {
    QString running = co_await steps.pgrepProTools();
    while (running.endsWith(u'\n')) {
        running.chop(1);
    }
    logDebug(u"Pro Tools is running: "_s + running);
}

QCoro::Task<> prepare(ProToolsImportSteps &steps, std::shared_ptr<ImportStateFlowNotifier> flow,
                      DesktopNotification &main) {
    flow->resetValues();
    main.show(importingBody);
    co_await steps.focusZelta();
}

QCoro::Task<> arrangeWindows(ProToolsImportSteps &steps) {
    co_await steps.closeProToolsWindow(mixWindow);
    co_await steps.setEditView();
    co_await steps.closeScrollToView();
    co_await steps.openColorPalette();
}

struct WindowSurvey {
    bool editOpen = false;
    bool mixOpen = false;
};

// Undoes what arrangeWindows did to the Mix and Edit windows. With only Mix open before, Mix is
// shown again and then Edit is closed; with both open, Mix is shown and Edit is left; with only
// Edit open, nothing is called.
QCoro::Task<> restoreView(ProToolsImportSteps &steps, WindowSurvey survey) {
    if (survey.mixOpen) {
        co_await steps.setMixView();
    }
    if (!survey.editOpen) {
        co_await steps.closeProToolsWindow(editWindow);
    }
}

// Uses a notification of its own beside the run's main one. Routing starts only after the tracks
// are set to height 3 and one second has passed; importAndFollowUp sets the kept height again
// later.
QCoro::Task<> route(ProToolsImportSteps &steps, DesktopNotifications &notifications) {
    const std::unique_ptr<DesktopNotification> routing =
        notifications.create(QString::fromUtf8(importNotificationTitle));
    routing->show(routingBody);
    co_await steps.setEditView();
    co_await steps.setTrackHeight(routingTrackHeight);
    co_await steps.wait(routingSettle);
    co_await steps.setRoutesNew();
    routing->close();
}

QCoro::Task<StepOutcome> stripSilence(ProToolsImportSteps &steps, const InstrumentNotifier &store,
                                      DesktopNotification &main) {
    co_await steps.focusZelta();
    co_await steps.tracksToWindow();
    main.show(strippingBody);
    // The outcome is held while closeStripSilence runs, so a result that reports failure still
    // gets that cleanup; an exception from the step goes straight to the caller instead.
    const StepOutcome outcome = co_await steps.stripSilence({.threshold = stripValue(store.stripTreshold),
                                                             .minimumDuration = stripValue(store.stripDuration),
                                                             .startPad = stripValue(store.clipStart),
                                                             .endPad = stripValue(store.clipEnd)});
    co_await steps.closeStripSilence();
    co_return outcome;
}

// Runs one step's block: its outcome is what the block returns, or its failure's text when it
// throws (the throw goes on up).
template <typename Result>
QCoro::Task<Result> recorded(std::optional<StepOutcome> &outcome, QCoro::Task<Result> block) {
    // After a cancel the outcome stays as it was, so the step counts as neither done nor failed.
    // The optional is held by reference and has to outlive this task; it sits in the outcomes of
    // runProToolsImport, whose frame waits for the result.
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await std::move(block);
            outcome = StepOutcome::done();
        } else {
            Result result = co_await std::move(block);
            outcome = result;
            co_return result;
        }
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        outcome = StepOutcome::failed(failureTextForUser(errorText(std::current_exception())));
        throw;
    }
}

// The run's own memory-location channel is closed on every way out of the run.
class MemoryLocationChannel {
public:
    // Opening in the constructor means that a failed open leaves no object and therefore no close
    // call, while a successful one is paired with a close in the destructor.
    explicit MemoryLocationChannel(ProToolsImportSteps &steps) : steps_(steps) { steps_.openMemoryLocationChannel(); }
    ~MemoryLocationChannel() { steps_.closeMemoryLocationChannel(); }
    MemoryLocationChannel(const MemoryLocationChannel &) = delete;
    MemoryLocationChannel &operator=(const MemoryLocationChannel &) = delete;

private:
    ProToolsImportSteps &steps_;
};

// stopped stands for a stop request seen at one of the two checkpoints, where the function returns
// normally; a CancelledError thrown by a step is a separate way out and never becomes an Ending.
enum class Ending { completed, stopped };

// Steps 10 to 19: the import and what follows it up to the view restore.
QCoro::Task<Ending> importAndFollowUp(ProToolsImportSteps &steps, ProviderContainer &providers,
                                      DesktopNotifications &notifications, DesktopNotification &main,
                                      int keptTrackHeight, const ImportJob &job, const ImportReportSink &report,
                                      std::vector<ImportFailure> &failures, ImportStepOutcomes &outcomes) {
    const StopFromFlag stop(providers.read(importStopRequestedProvider));
    logDebug(u"IMPORT STARTED STEP 3"_s);
    try {
        failures = (co_await steps.createCommandBatch(job, report)).failures;
        logDebug(u"FINISH STEP 3"_s);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        const QString error = errorText(std::current_exception());
        logDebug(u"Error STEP 3: "_s + error);
        // An engine that throws is turned into a single failure entry, so it takes the same path
        // as failures the engine reports: the follow-up steps still run, and runProToolsImport
        // raises it at the end.
        failures = {ImportFailure{u"import"_s, error}};
    }
    outcomes.importing =
        failures.empty() ? StepOutcome::done() : StepOutcome::failed(humanizeImportError(failures.front().error));
    main.show(importingBody);

    // The stop request is checked here after the importing outcome is set, so a run stopped at
    // this point still says how the import went, while routing and strip silence have no outcome.
    if (stop.token().isCancellationRequested()) {
        main.close();
        co_return Ending::stopped;
    }
    const auto routes = providers.read(routeOutputProvider);
    if (routes->isRoutingActive) {
        co_await recorded(outcomes.routing, route(steps, notifications));
    } else {
        outcomes.routing = StepOutcome::skipped(u"Routing is off"_s);
    }
    co_await steps.focusZelta();
    if (stop.token().isCancellationRequested()) {
        main.close();
        co_return Ending::stopped;
    }

    const auto store = providers.read(instrumentNotifierProvider);
    if (store->isStripSilenceActive) {
        // The returned outcome can be dropped because recorded has already stored it. A returned
        // failure therefore lets the run continue, and only a thrown one ends it.
        co_await recorded(outcomes.stripSilence, stripSilence(steps, *store, main));
    } else {
        outcomes.stripSilence = StepOutcome::skipped(u"Strip Silence is off"_s);
    }
    if (routes->moveTracksToFolder && routes->isRoutingActive) {
        co_await steps.closeAllProtoolsRoutingFolders();
    }
    // Replaces the height of 3 that route set. It runs with routing off too, so the tracks end at
    // the user's setting either way.
    co_await steps.setTrackHeight(keptTrackHeight);
    main.close();
    co_await steps.focusZelta();
    co_return Ending::completed;
}

} // namespace

// `steps` is a shared_ptr taken by value, and `job` a copy, because the helpers hold references to
// them across suspensions. The container and the notifications are plain references and have to
// outlive the run.
QCoro::Task<ImportStepOutcomes> runProToolsImport(std::shared_ptr<ProToolsImportSteps> steps,
                                                  ProviderContainer &providers, DesktopNotifications &notifications,
                                                  ImportJob job, ImportReportSink report) {
    ImportStepOutcomes outcomes;
    // Checked before the windows are arranged or the channel is opened, so a refusal needs no
    // cleanup. The reason is stored as the importing outcome and thrown with the outcomes.
    if (!co_await steps->ensureProToolsEnglish()) {
        const QString reason = u"Pro Tools is not set to English: nothing was imported"_s;
        outcomes.importing = StepOutcome::failed(reason);
        throw ImportStepsFailure(reason, outcomes);
    }
    co_await guarded(refreshSessionInfo(*steps, providers.read(sessionInfoProvider)), QString(), QString());
    try {
        co_await logProToolsProcess(*steps);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
    }
    const int keptTrackHeight = providers.read(instrumentNotifierProvider)->trackHeight;
    const std::unique_ptr<DesktopNotification> main =
        notifications.create(QString::fromUtf8(importNotificationTitle));

    logDebug(u"IMPORT STARTED STEP 1"_s);
    co_await guarded(prepare(*steps, providers.read(importStateFlowProvider), *main), u"FINISH STEP 1"_s,
                     u"Error STEP 1: "_s);

    WindowSurvey survey;
    // Has to come before arrangeWindows, which closes Mix and switches to Edit; asked afterwards,
    // the survey would describe the arranged state and restoreView would keep it. These two calls
    // are unguarded, so a failure ends the run here.
    survey.editOpen = co_await steps->hasProToolsWindowOpen(editWindow);
    survey.mixOpen = co_await steps->hasProToolsWindowOpen(mixWindow);

    logDebug(u"IMPORT STARTED STEP 2"_s);
    co_await guarded(arrangeWindows(*steps), u"FINISH STEP 2"_s, u"Error STEP 2: "_s);

    std::optional<MemoryLocationChannel> channel;
    channel.emplace(*steps);
    logDebug(u"IMPORT STARTED STEP Memory Location"_s);
    co_await guarded(steps->createMemoryLocation(), QString(), u"Error STEP Memory location: "_s);

    // From here the session holds 999 and arranged windows: whatever ends the run puts them back.
    std::vector<ImportFailure> failures;
    Ending ending = Ending::completed;
    // C++ does not allow co_await inside a catch handler, so the exception is parked here and the
    // cleanup that has to await runs after the try block.
    std::exception_ptr failure;
    bool viewRestoreStarted = false;
    try {
        ending = co_await importAndFollowUp(*steps, providers, notifications, *main, keptTrackHeight, job, report,
                                            failures, outcomes);
        // Set before the call, not after it: if restoreView itself throws, the block below must
        // not run it a second time. A stopped run returns normally and so is restored here as
        // well.
        viewRestoreStarted = true;
        co_await restoreView(*steps, survey);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !viewRestoreStarted) {
        try {
            co_await restoreView(*steps, survey);
        } catch (const std::exception &error) {
            logDebug(u"Error restoring the Pro Tools windows: "_s + errorText(error));
        }
    }
    // The recall needs location 999 to exist still, so it comes before the deletion. Each is
    // guarded on its own: a logged failure of the recall does not keep the marker from being
    // deleted.
    co_await guarded(steps->selectMemoryLocation(), QString(), u"Error recalling memory location: "_s);
    co_await guarded(steps->clearMemoryLocation(), QString(), u"Error clearing memory location: "_s);
    // Not held open while the report waits for the user.
    channel.reset();
    if (failure) {
        try {
            // Rethrown to sort it by type: a cancel reaches the caller unchanged, and anything
            // else is wrapped with the outcomes gathered so far.
            std::rethrow_exception(failure);
        } catch (const CancelledError &) {
            throw;
        } catch (...) {
            throw ImportStepsFailure(errorText(std::current_exception()), outcomes);
        }
    }
    if (failures.empty()) {
        co_return outcomes;
    }
    // The session's import failed even though the driver got to its end: the caller must not
    // count it as imported.
    const QString reason = humanizeImportError(failures.front().error);
    if (ending != Ending::stopped && steps->pageShown()) {
        co_await steps->showImportFailedDialog(std::move(failures));
    }
    throw ImportStepsFailure(reason, outcomes);
}

namespace {

// The app's steps. Everything it reaches lives for the run (the container's stores and services)
// except the page, which it holds weakly.
class AppProToolsImportSteps final : public ProToolsImportSteps {
public:
    // The members are initialised in their declaration order, and ui_ and windows_ are built from
    // daw_, so daw_ has to stay declared before them.
    AppProToolsImportSteps(QWidget *anchor, ImportNeeds needs)
        : anchor_(anchor), needs_(needs), daw_(needs.providers.read(dawServicesProvider)),
          ui_(ProToolsUiScripts::create(daw_->processes, daw_->clock, daw_->executablePath)),
          windows_(daw_->processes) {}

    ~AppProToolsImportSteps() override { closeMemoryLocationChannel(); }

    QCoro::Task<bool> ensureProToolsEnglish() override {
        co_return co_await needs_.providers.read(proToolsLanguageProvider)
            ->ensureProToolsEnglish(dawViewOf(needs_.navigatorKey, anchor_.data()), needs_.providers);
    }

    QCoro::Task<ProToolsSessionInfo> getProToolsSessionInfo() override {
        // The qualifier is needed: inside the class the member of the same name hides the
        // namespace function. The same holds for the other kavrin:: calls below.
        co_return co_await kavrin::getProToolsSessionInfo(*daw_);
    }

    QCoro::Task<QString> pgrepProTools() override {
        // pgrep matches the pattern anywhere in a process name. No match gives empty output, which
        // is returned as it is, since the exit status is not looked at; only a missing result
        // becomes an error.
        const std::optional<ProcessResult> result = co_await daw_->processes.run(
            {u"pgrep"_s, {u"Pro Tools"_s}, {}, daw_->pgrepLimit, LimitKind::Kill});
        if (!result) {
            throw TimeoutError(u"pgrep did not answer"_s);
        }
        co_return result->stdOut;
    }

    QCoro::Task<> focusZelta() override { co_await ui_->focusZelta(); }

    QCoro::Task<bool> hasProToolsWindowOpen(QString titleFragment) override {
        co_return co_await windows_.hasProToolsWindowOpen(std::move(titleFragment));
    }
    QCoro::Task<> closeProToolsWindow(QString titleFragment) override {
        co_await windows_.closeProToolsWindow(std::move(titleFragment));
    }
    QCoro::Task<> setEditView() override { co_await windows_.setEditView(); }
    QCoro::Task<> setMixView() override { co_await windows_.setMixView(); }
    QCoro::Task<> closeScrollToView() override { co_await kavrin::closeScrollToView(daw_->processes); }
    QCoro::Task<> openColorPalette() override { co_await windows_.openColorPalette(); }

    void openMemoryLocationChannel() override {
        memoryLocations_ = PTSLRepository::create(std::make_shared<PtslClient>(daw_->ptslAddress, daw_->clock),
                                                  daw_->ptslRegisterLimit);
    }
    QCoro::Task<> createMemoryLocation() override { co_await memoryLocations()->createMemoryLocation(); }
    QCoro::Task<> selectMemoryLocation() override { co_await memoryLocations()->selectMemoryLocation(); }
    QCoro::Task<> clearMemoryLocation() override { co_await memoryLocations()->clearMemoryLocation(); }
    void closeMemoryLocationChannel() override {
        if (memoryLocations_) {
            memoryLocations_->close();
        }
    }

    QCoro::Task<ImportReport> createCommandBatch(const ImportJob &job, ImportReportSink told) override {
        const StopFromFlag stop(needs_.providers.read(importStopRequestedProvider));
        co_return co_await kavrin::createCommandBatch(
            job, {ptslRepositoryOf(needs_.providers), RoutingFolders::create(daw_->processes, needs_.notifications),
                  stop.token(), std::move(told)});
    }

    QCoro::Task<> setTrackHeight(int steps) override { co_await ui_->setTrackHeight(steps); }
    QCoro::Task<> wait(std::chrono::milliseconds duration) override { co_await daw_->clock.delay(duration); }

    QCoro::Task<> setRoutesNew() override {
        ProviderContainer &providers = needs_.providers;
        const auto utilityStates = providers.read(utilityStatesProvider);
        const ProToolsRouting::Services routing{.processes = daw_->processes,
                                                .clock = daw_->clock,
                                                .ptslAddress = daw_->ptslAddress,
                                                .localServer = needs_.endpoints.localServer()};
        const StopFromFlag stop(providers.read(importStopRequestedProvider));
        co_await kavrin::setRoutesNew(*utilityStates, providers.read(instrumentNotifierProvider),
                                      providers.read(routeOutputProvider),
                                      RoutingDriverServices{.processes = daw_->processes,
                                                            .makeRouting = proToolsRoutingMaker(routing),
                                                            .stop = stop.token()});
    }

    QCoro::Task<> tracksToWindow() override { co_await ui_->tracksToWindow(); }

    QCoro::Task<StepOutcome> stripSilence(StripSilenceSettings settings) override {
        ProviderContainer &providers = needs_.providers;
        // The track list is read at the time of the call, after the engine has told its renames,
        // so the step works with the names the list holds by then.
        co_return co_await ui_->stripSilence(providers.read(instrumentNotifierProvider)->tracks, ptslRepositoryOf(providers),
                                   providers.read(localServerApiProvider), settings);
    }

    QCoro::Task<> closeStripSilence() override { co_await ui_->closeStripSilence(); }

    QCoro::Task<> closeAllProtoolsRoutingFolders() override {
        co_await kavrin::closeAllProtoolsRoutingFolders(ptslRepositoryOf(needs_.providers));
    }

    // A QPointer turns null when its widget is destroyed, so a page that is merely hidden still
    // counts as shown.
    bool pageShown() const override { return !anchor_.isNull(); }

    QCoro::Task<> showImportFailedDialog(std::vector<ImportFailure> failures) override {
        co_await kavrin::showImportFailedDialog(anchor_.data(), needs_, std::move(failures));
    }

private:
    // Throws instead of dereferencing null when no channel was opened. The returned shared_ptr is
    // a temporary that lives to the end of the co_await expression, so the repository stays alive
    // through the call.
    std::shared_ptr<PTSLRepository> memoryLocations() const {
        if (!memoryLocations_) {
            throw StateError(u"The memory-location channel is not open"_s);
        }
        return memoryLocations_;
    }

    QPointer<QWidget> anchor_;
    ImportNeeds needs_;
    std::shared_ptr<DawServices> daw_;
    std::shared_ptr<ProToolsUiScripts> ui_;
    DawWindowOperations windows_;
    std::shared_ptr<PTSLRepository> memoryLocations_;
};

} // namespace

std::shared_ptr<ProToolsImportSteps> proToolsImportSteps(QWidget *anchor, ImportNeeds needs) {
    return std::make_shared<AppProToolsImportSteps>(anchor, needs);
}

QCoro::Task<ImportStepOutcomes> sessionDialogImport(QWidget *anchor, ImportNeeds needs, ImportJob job,
                                                    ImportReportSink report) {
    co_return co_await runProToolsImport(proToolsImportSteps(anchor, needs), needs.providers, needs.notifications,
                                         std::move(job), std::move(report));
}

} // namespace kavrin
