#pragma once

#include <exception>

#include "base/async/cancellation.h"
#include "models/batch/zelta_session.h"
#include "models/import/import_job.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace kavrin {

struct AppContext;
class ProviderContainer;

// The DAW a session is queued for, from the running DAWs and the DAW the app works with: Pro Tools
// or Logic Pro alone names it; with both running or none the app's own DAW (`own`) decides; before
// any detection it queues for Logic Pro.
Daw queuedDaw(std::optional<RunningDaw> running, Daw own);

// `job` with the app's import settings and the instrument classes as the stores hold them now; its
// tracks and the session's own choices stay as they are.
ImportJob withImportSettings(ImportJob job, ProviderContainer &providers);

// The job of the workspace as it stands: the track list, the session's choices and the settings.
ImportJob workspaceImportJob(ProviderContainer &providers);

// The queue record of the open session, for `daw`: copies of the list's tracks and switches with
// the session path as it stands now, then (for Logic Pro) the project's path read again, and the
// entry's name and path as they stand after that read. The import output list is copied into it.
// Queues nothing. `logSteps` writes the routing page's trace of what the record takes.
QCoro::Task<ZeltaSessionImport> buildSessionImport(AppContext &context, Daw daw, bool logSteps = false);

// Builds the record for queuedDaw(...) of the stores and queues it; a session already queued under
// the same path gives up its place to it.
QCoro::Task<> queueSessionImport(AppContext &context);

// Says on `page` (when it is still there) that the session could not be queued, and why.
void showQueueFailure(QWidget *page, AppContext &context, const std::exception &error);

// "Add to queue" of the Import screen and the routing page: awaits `queueing`; once it has queued
// the session, clears the workspace and opens a fresh Import screen (none without a `page`).
// A failure is logged and shown on `page`, and leaves the workspace as it was. `owned` is the
// page's: once the page went, the queueing still ends but nothing more is done.
QCoro::Task<> addToQueueFrom(QWidget *page, AppContext &context, QCoro::Task<> queueing, CancellationToken owned);

} // namespace kavrin
