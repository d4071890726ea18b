/*
 * Runs one import into Logic Pro as a coroutine: it resets the flow's state, awaits the engine,
 * then turns the stop flag and the user's settings into step outcomes. runLogicImport() reaches
 * the engine and the window focus only through LogicImportSteps, which logicImportSteps() fills
 * with the app's own. The providers and notifications are held by reference across every await, so
 * they must outlive the run.
 */
#include "features/import/logic_import_driver.h"

#include "base/utils/log.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/logic/logic_import_engine.h"
#include "features/import/internal/cant_control_logic_dialog.h"
#include "features/import/pro_tools_import_driver.h"
#include "platform/desktop_notifications.h"
#include "state/providers.h"
#include "state/stop_flag.h"

#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<ImportStepOutcomes> runLogicImport(LogicImportSteps steps, ProviderContainer &providers,
                                               DesktopNotifications &notifications, ImportJob job,
                                               ImportReportSink report) {
    providers.read(importStateFlowProvider)->resetValues();
    const std::unique_ptr<DesktopNotification> main =
        notifications.create(QString::fromUtf8(importNotificationTitle));
    main->show(u"Importing your audio files into Logic Pro"_s);
    co_await steps.focusZelta();

    // Logged before the engine's step, because the job is moved into it and its tracks can't be
    // counted here afterwards.
    logDebug(u"Instruments to import: "_s + QString::number(job.tracks.size()));
    co_await steps.addTrackInBatchLogic(std::move(job), std::move(report));
    logDebug(u"Tracks added"_s);
    main->show(u"Importing your audio files into Logic Pro"_s);

    // The engine routed and stripped as it imported; a stop reached nothing past the import.
    ImportStepOutcomes outcomes{.importing = StepOutcome::done()};
    // Leaves before routing and stripSilence are given an outcome, and skips the closing focus
    // calls, so the notification has to be closed here too.
    if (providers.read(importStopRequestedProvider)->value()) {
        main->close();
        co_return outcomes;
    }
    // Both outcomes come from the settings as they stand once the import has ended, not from
    // anything the engine returned.
    const bool routing = providers.read(routeOutputProvider)->isRoutingActive;
    outcomes.routing = routing ? StepOutcome::done() : StepOutcome::skipped(u"Routing is off"_s);
    outcomes.stripSilence = providers.read(instrumentNotifierProvider)->isStripSilenceActive
                                ? StepOutcome::done()
                                : StepOutcome::skipped(u"Strip Silence is off"_s);
    if (routing) {
        // The engine's requests routed the tracks already; this only tells the user it happened.
        const std::unique_ptr<DesktopNotification> routing =
            notifications.create(QString::fromUtf8(importNotificationTitle));
        // Within this block `routing` is the notification and hides the bool of the same name.
        routing->show(u"Routing your tracks in Logic Pro"_s);
        routing->close();
    }
    co_await steps.focusZelta();
    main->close();
    co_await steps.focusZelta();
    co_return outcomes;
}

namespace {

// The engine's run with the user's Stop as the import flag has it.
QCoro::Task<ImportReport> importUntilStopped(std::shared_ptr<LogicImportEngine> engine, ProviderContainer &providers,
                                             ImportJob job, ImportReportSink told) {
    // Lives in this coroutine's frame, and the engine is awaited here rather than its task handed
    // back, so the link to the flag lasts for the whole import.
    const StopFromFlag stop(providers.read(importStopRequestedProvider));
    co_return co_await engine->addTrackInBatchLogic(job, stop.token(), std::move(told));
}

} // namespace

// The lambdas keep their own hold on daw and engine, which therefore last as long as the steps do.
// The provider container is captured by reference and must outlive them.
LogicImportSteps logicImportSteps(ImportNeeds needs) {
    const auto daw = needs.providers.read(dawServicesProvider);
    const auto engine = LogicImportEngine::create(daw->logicServices(), showCantControlLogicDialog(needs));
    return LogicImportSteps{
        .focusZelta = [daw] { return focusZelta(daw); },
        .addTrackInBatchLogic =
            [engine, &providers = needs.providers](ImportJob job, ImportReportSink told) {
                return importUntilStopped(engine, providers, std::move(job), std::move(told));
            },
    };
}

QCoro::Task<ImportStepOutcomes> sessionDialogImportLogic(ImportNeeds needs, ImportJob job, ImportReportSink report) {
    co_return co_await runLogicImport(logicImportSteps(needs), needs.providers, needs.notifications, std::move(job),
                                      std::move(report));
}

} // namespace kavrin
