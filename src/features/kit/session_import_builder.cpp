/*
 * Turns the state held by the app's stores into an import job or a queue record, and carries out
 * the steps around queueing. A job takes tracks, switches and settings from the stores at one
 * moment; a record is built by a coroutine that may wait for Logic Pro halfway, so what it copies
 * before and after that wait matters. queueSessionImport() builds a record and hands it to the
 * queue store. addToQueueFrom() awaits a queueing task and touches the workspace only after it
 * succeeded.
 */
#include "features/kit/session_import_builder.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "features/kit/clear_session.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_theme.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"

namespace kavrin {

using namespace Qt::StringLiterals;

// An empty `running` equals no enumerator, not even RunningDaw::none, so it falls through to the
// last return. With `own` set to Daw::protools, none gives protools but an empty `running` gives
// logicpro.
Daw queuedDaw(std::optional<RunningDaw> running, Daw own) {
    if (running == RunningDaw::proTools) {
        return Daw::protools;
    }
    if (running == RunningDaw::both || running == RunningDaw::none) {
        return own;
    }
    return Daw::logicpro;
}

// Fills both the plain settings and the Logic ones without asking which DAW the job is for. The
// job comes in by value, so a caller's copy stays untouched unless it was moved in.
ImportJob withImportSettings(ImportJob job, ProviderContainer &providers) {
    const auto instruments = providers.read(instrumentNotifierProvider);
    // Two stores with similar names: this one gives the instrument classes, while
    // instrumentNotifierProvider above gives the settings.
    job.classes = providers.read(instrumentProvider)->instruments;
    ImportOptions &options = job.options;
    options.importSetting = instruments->importSettings;
    options.clipRenameSetting = instruments->clipRenameSettings;
    options.trackRenameSetting = instruments->trackRenameSettings;
    options.colourStyle = instruments->colorCodeSettings;
    options.importSettingLogic = instruments->importSettingsLogic;
    options.clipRenameSettingLogic = instruments->clipRenameSettingsLogic;
    options.colourStyleLogic = instruments->colorCodeSettingsLogic;
    options.stripThresholdLogic = instruments->stripTresholdLogic;
    options.stripMinimumLogic = instruments->minimunTime;
    options.stripPreAttackLogic = instruments->preAttack;
    options.stripPostReleaseLogic = instruments->postRelease;
    return job;
}

ImportJob workspaceImportJob(ProviderContainer &providers) {
    const auto instruments = providers.read(instrumentNotifierProvider);
    const auto routes = providers.read(routeOutputProvider);
    ImportJob job;
    job.tracks = importJobTracks(instruments->tracks);
    // withImportSettings() does not set these three switches, so they have to be filled in here.
    job.options.stripSilence = instruments->isStripSilenceActive;
    job.options.routing = routes->isRoutingActive;
    job.options.moveTracksToFolder = routes->moveTracksToFolder;
    return withImportSettings(std::move(job), providers);
}

// `context` is held by reference across the wait, so it must outlive the returned task.
QCoro::Task<ZeltaSessionImport> buildSessionImport(AppContext &context, Daw daw, bool logSteps) {
    ProviderContainer &providers = context.providers;
    const auto instruments = providers.read(instrumentNotifierProvider);
    const auto routes = providers.read(routeOutputProvider);
    const auto session = providers.read(sessionInfoProvider);

    MultiTrackImportData live;
    live.path = session->sessionPath;
    live.fileName = session->sessionName;
    live.name = session->sessionName;
    live.tracks = instruments->tracks;
    live.stripSilence = instruments->isStripSilenceActive;
    live.routing = routes->isRoutingActive;
    live.moveTracks = routes->moveTracksToFolder;
    if (logSteps) {
        logDebug(u"DEBUG SESSION CREATE DIALOG (Import): Creating session with "_s + QString::number(live.tracks.size()) +
                 u" tracks"_s);
        logDebug(u"DEBUG SESSION CREATE DIALOG (Import): Session name: "_s + live.name);
    }
    // The record copies the tracks here, before the wait below, so nothing done to the list
    // meanwhile reaches it; name and path follow once the Logic Pro path is read.
    ZeltaSessionImport record({.daw = daw, .data = std::move(live)});
    // Copied before the wait, like the tracks, so the outputs and the tracks in the record belong
    // to the same moment.
    std::vector<RouteOutput> outputs = routes->routeOutputs;
    if (logSteps) {
        logDebug(u"DEBUG SESSION CREATE DIALOG (Import): Capturing "_s + QString::number(outputs.size()) +
                 u" route outputs for session (deep copies)"_s);
    }

    // The call's result is not used; name and path are taken from the session store below. If the
    // read throws, the exception goes to whoever awaits this task and no record comes out. For
    // another DAW there is no wait, and the lines below see the same values as `live` did.
    if (daw == Daw::logicpro) {
        co_await requireService(context.sessions.getLogicProjectPath, "getLogicProjectPath")();
    }
    record.sessionName = session->sessionName;
    record.sessionPath = session->sessionPath;
    record.routeOutputs = std::move(outputs);
    co_return record;
}

// The DAW is settled before the build starts, so a detection that changes during the wait does not
// alter it. If the build throws, addSession() is not reached.
QCoro::Task<> queueSessionImport(AppContext &context) {
    const auto utility = context.providers.read(utilityStatesProvider);
    ZeltaSessionImport record = co_await buildSessionImport(context, queuedDaw(utility->daw, utility->currentDaw));
    context.providers.read(importSessionStateProvider)->addSession(std::move(record));
}

// `page` is a plain pointer that may dangle after the wait, so the check of `owned` has to come
// before any use of it.
QCoro::Task<> addToQueueFrom(QWidget *page, AppContext &context, QCoro::Task<> queueing, CancellationToken owned) {
    std::exception_ptr failure;
    try {
        co_await std::move(queueing);
    } catch (...) {
        // The failure is kept rather than handled here, so that it can be logged and the page's
        // token checked before anything is shown.
        failure = std::current_exception();
    }
    // A cancellation is not an error and goes unlogged.
    if (failure && !isCancellation(failure)) {
        logDebug(u"ERROR: Failed to add session to import queue: "_s + errorText(failure));
    }
    // The queueing ran to its end; a page that went meanwhile is told nothing.
    owned.throwIfCancellationRequested("The page that queued the session went.");
    // Rethrown to sort it by type: a cancellation travels on to the awaiting caller, a
    // std::exception is shown on the page, and anything else also leaves this coroutine.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            showQueueFailure(page, context, error);
        }
        co_return;
    }
    // Without a page the session is queued but the workspace stays as it is.
    if (page == nullptr) {
        co_return;
    }
    clearSession(page, context);
    openImportSession(context, true);
}

// With a null `page` nothing is shown; for addToQueueFrom() the log line is then the trace that
// remains.
void showQueueFailure(QWidget *page, AppContext &context, const std::exception &error) {
    if (page == nullptr) {
        return;
    }
    showSnackBar(page,
                 SnackBar{u"Failed to add session to queue: "_s + errorText(error), std::chrono::seconds(3),
                          appTheme(page).errorRed},
                 clockOf(context));
}

} // namespace kavrin
