#pragma once

#include "features/import/import_needs.h"
#include "models/import/import_job.h"
#include "models/step_outcome.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kavrin {

class DesktopNotifications;
class ProviderContainer;

// What the Logic Pro import reaches outside the app's stores and notifications.
struct LogicImportSteps {
    std::function<QCoro::Task<>()> focusZelta;
    // The Logic import engine over the job, telling `told` the names it gives.
    std::function<QCoro::Task<ImportReport>(ImportJob job, ImportReportSink told)> addTrackInBatchLogic;
};

// One import of the track list into the open Logic Pro project, framed by the import-flow reset,
// the progress notifications, the Stop after the engine and the app coming back to the front.
// Nothing is caught: a failure anywhere (an engine that couldn't automate Logic Pro included)
// ends the run and reaches the caller. The engine imports `job` and tells `report` the names it
// gives.
QCoro::Task<ImportStepOutcomes> runLogicImport(LogicImportSteps steps, ProviderContainer &providers,
                                               DesktopNotifications &notifications, ImportJob job,
                                               ImportReportSink report);

// The steps as the app takes them: the run's DAW services, the Logic import engine with the
// "Can't control Logic Pro" dialog.
LogicImportSteps logicImportSteps(ImportNeeds needs);

// The Logic Pro import driver: runLogicImport over the app's steps.
QCoro::Task<ImportStepOutcomes> sessionDialogImportLogic(ImportNeeds needs, ImportJob job, ImportReportSink report);

} // namespace kavrin
