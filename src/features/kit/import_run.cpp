/*
 * Drives the queued import sessions through a QueueRunner and holds the state the import page
 * draws. The runner works through the driver methods of MultiImportState: takeSession copies a
 * queued session into session_, runSession puts its settings into the stores and awaits
 * importSession, and the outcome is recorded in the import session store. Step outcomes come back
 * as importSession's result when the driver finishes, or through failedSteps_ when it throws,
 * where sessionFailed picks them up. The page may be left or a stop requested during an await, so
 * both are checked again afterwards.
 */
#include "features/kit/import_run.h"

#include "base/async/clock.h"
#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/import_error_texts.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/services/posthog_client.h"
#include "features/kit/queue_analytics.h"
#include "features/kit/session_import_builder.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/session_services.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

// The order of the rows matters: the overload below pairs them with outcomes by index, and
// importSession marks row 0 as the active one.
std::vector<ImportProcessState> importProcesses(bool done) {
    return {
        {u"Importing"_s, u"Importing your audio files into DAW"_s, false, done, std::nullopt},
        {u"Routing"_s, u"Routing your tracks in DAW"_s, false, done, std::nullopt},
        {u"Strip Silence"_s, u"Stripping silence from your tracks"_s, false, done, std::nullopt},
    };
}

// A skipped or failed step leaves `done` false but sets `outcome`, so ended() turns true without a
// tick.
void ImportProcessState::finish(const StepOutcome &ended) {
    active = false;
    done = ended.isDone();
    outcome = ended;
}

// With importing done, routing skipped and strip silence without an outcome, the first row is
// ticked, the second is ended without a tick and the third stays pending.
std::vector<ImportProcessState> importProcesses(const ImportStepOutcomes &steps) {
    std::vector<ImportProcessState> rows = importProcesses();
    // Must have one entry for each row, in row order, because the loop below is bounded by the
    // number of rows alone.
    const std::optional<StepOutcome> *outcomes[] = {&steps.importing, &steps.routing, &steps.stripSilence};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (*outcomes[i]) {
            rows[i].finish(**outcomes[i]);
        }
    }
    return rows;
}

// Ended rows take precedence over `stopped`. Rows of done, skipped and pending with `stopped` set
// give no ring and "Resume import"; once the third row ends, the button is "Start new" even after
// a stop. An empty list counts as all ended, so it gives "Start new" too, but the check for rows
// keeps the status blank.
MultiImportFooter multiImportFooter(const std::vector<ImportProcessState> &processes, bool stopped, bool anyFailed) {
    const bool allDone = std::all_of(processes.begin(), processes.end(), [](const auto &row) { return row.ended(); });
    MultiImportFooter footer;
    footer.ring = !allDone && !stopped;
    if (!processes.empty() && allDone && !anyFailed) {
        footer.status = u"Import completed"_s;
    }
    footer.primaryButton = allDone ? u"Start new"_s : stopped ? u"Resume import"_s : u"Stop import"_s;
    return footer;
}

MultiImportState::MultiImportState(AppContext &context) : context_(context) {}

MultiImportState::~MultiImportState() = default;

std::shared_ptr<MultiImportState> MultiImportState::create(AppContext &context) {
    // The constructor is private, so std::make_shared cannot reach it. The runner is made only
    // afterwards, because it needs a shared pointer to a finished state.
    auto state = std::shared_ptr<MultiImportState>(new MultiImportState(context));
    // QueueRunDriver is a private base, so the cast has to happen inside this class. The resulting
    // pointer shares ownership with `state` instead of starting a second count.
    state->runner_ = QueueRunner::create(context.sessions, clockOf(context),
                                         std::shared_ptr<QueueRunDriver>(state, static_cast<QueueRunDriver *>(state.get())));
    // Captures a raw pointer because the subscription belongs to the state itself; a shared one
    // kept there would make the state hold itself alive.
    state->runnerChanges_.listen(state->runner_, [raw = state.get()] { raw->rebuild(); });
    return state;
}

void MultiImportState::attachPage(MultiImportPage page) {
    page_ = std::move(page);
    shown_ = true;
    // Reads the callback from page_, since `page` has already been moved from.
    runner_->onFailure = page_.showFailure;
}

// Does not stop the runner. Clearing shown_ makes goesOn() false, and dropping the callbacks keeps
// later failures from reaching a page that is gone.
void MultiImportState::leavePage() {
    shown_ = false;
    page_ = {};
    runner_->onFailure = nullptr;
}

void MultiImportState::initImportProcesses() {
    processes = importProcesses();
}

std::vector<ImportProcessState> MultiImportState::getProcessesForSession(int index) const {
    const auto &sessions = context_.providers.read(importSessionStateProvider)->sessions;
    // A finished or failed session shows what its steps came to, never a tick it did not earn.
    if (index >= 0 && index < int(sessions.size()) &&
        sessions[std::size_t(index)].outcome != ZeltaSessionImport::Outcome::pending) {
        return importProcesses(sessions[std::size_t(index)].steps);
    }
    // A resumed session still has the rows of its stopped attempt in `processes` until runSession
    // resets them, so fresh pending rows are shown while it opens.
    if (runningSessionIndex == index && !opening) {
        return processes;
    }
    return importProcesses();
}

// Opening wins over the stored outcome, and the stored outcome wins over running. A session just
// recorded as done therefore shows as completed although runningSessionIndex still points at it
// until sessionEnded.
SessionCardState MultiImportState::cardState(int index) const {
    if (openingSessionIndex == index) {
        return SessionCardState::opening;
    }
    const auto &sessions = context_.providers.read(importSessionStateProvider)->sessions;
    if (index >= 0 && index < int(sessions.size())) {
        switch (sessions[std::size_t(index)].outcome) {
        case ZeltaSessionImport::Outcome::done: return SessionCardState::completed;
        case ZeltaSessionImport::Outcome::failed: return SessionCardState::failed;
        case ZeltaSessionImport::Outcome::pending: break;
        }
    }
    return runningSessionIndex == index ? SessionCardState::active : SessionCardState::other;
}

// Asks the active run first, because resumeImport clears `stopped` while the stopped run may still
// be ending; that run must go on seeing itself as stopped. The page's flag answers only when the
// runner has no answer.
bool MultiImportState::stopRequested() const {
    return runner_->activeRunStopped().value_or(stopped);
}

void MultiImportState::stopImport() {
    if (stopped) {
        return;
    }
    stopped = true;
    runner_->stop();
    // resumeImport does not lower this flag; runStarts does.
    context_.providers.read(importStopRequestedProvider)->setValue(true);
    rebuild();
}

// The stopped session is still pending, so the new run takes it again and imports it from its
// first step, while takeSession passes over those already done or failed.
void MultiImportState::resumeImport() {
    if (!stopped) {
        return;
    }
    stopped = false;
    rebuild();
    work_.start(runner_->run());
}

void MultiImportState::startBatchImporterSoon(QObject *owner) {
    runner_->startSoon(owner);
}

// --- The runner's steps ---

int MultiImportState::queueLength() const {
    return int(context_.providers.read(importSessionStateProvider)->sessions.size());
}

// `index` must be below queueLength(), as it is not checked here. With outcomes done, failed and
// pending, positions 0 and 1 give nothing and leave session_ alone, and position 2 is taken.
std::optional<QueuedSessionRef> MultiImportState::takeSession(int index) {
    const ZeltaSessionImport &session = context_.providers.read(importSessionStateProvider)->sessions[std::size_t(index)];
    // Every run, a resumed one or one started anew, leaves finished and failed sessions be.
    if (session.outcome != ZeltaSessionImport::Outcome::pending) {
        return std::nullopt;
    }
    // A copy, so runSession and sessionFailed work with the session as it was queued even if the
    // store changes.
    session_ = session;
    return QueuedSessionRef{.sessionPath = session.sessionPath, .sessionName = session.sessionName, .daw = session.daw};
}

void MultiImportState::runStarts() {
    context_.providers.read(importStopRequestedProvider)->setValue(false);
}

void MultiImportState::sessionOpening(int index) {
    opening = true;
    openingSessionIndex = index;
    runningSessionIndex = index;
    rebuild();
}

// runningSessionIndex stays set, which turns the card from opening to active.
void MultiImportState::sessionOpened(int) {
    opening = false;
    openingSessionIndex.reset();
    rebuild();
}

// Returns true when the run should go no further, after a stop or once the page is left, and false
// when the next session may start. Exceptions from importSession pass through uncaught.
QCoro::Task<bool> MultiImportState::runSession(int) {
    // Keeps the state alive across the awaits, even if the page lets go of it meanwhile.
    const auto self = shared_from_this();
    const ZeltaSessionImport session = *session_;
    ProviderContainer &providers = context_.providers;
    const MultiTrackImportData &data = session.data;
    // These must be set before importSession, which reads the stores for its events and hands the
    // providers to withImportSettings.
    providers.read(instrumentNotifierProvider)->setStripSilenceActive(data.stripSilence);
    const auto routes = providers.read(routeOutputProvider);
    routes->setRoutingActive(data.routing);
    routes->setMoveTracksToFolder(data.moveTracks);

    initImportProcesses();
    rebuild();
    // Without this, a failure before the driver starts could be recorded with an earlier session's
    // steps.
    failedSteps_.reset();
    const std::optional<ImportStepOutcomes> steps = co_await importSession(session);
    // A stopped session stays the run's current one, for "Resume import".
    if (stopRequested()) {
        co_return true;
    }
    // A driver that ran to its end imported the session, also after "Back": no later run imports
    // it again.
    if (steps) {
        providers.read(importSessionStateProvider)
            ->recordOutcome(session.sessionPath, ZeltaSessionImport::Outcome::done, QString(), *steps);
    }
    // Left during the import: no other session starts.
    if (!pageShown()) {
        co_return true;
    }
    processes.clear();
    co_return false;
}

// If routing failed in the driver, failedSteps_ already has an importing outcome and is recorded
// as it is. If the opening failed, there are no steps, so importing is marked failed with the
// user's text and the other two stay pending.
QString MultiImportState::sessionFailed(int, const QString &error) {
    const ZeltaSessionImport &session = *session_;
    const QString shown = failureTextForUser(error);
    // A failure before the driver could tell its steps (the opening, the checks) failed the import.
    ImportStepOutcomes steps = failedSteps_.value_or(ImportStepOutcomes{});
    failedSteps_.reset();
    if (!steps.importing) {
        steps.importing = StepOutcome::failed(shown);
    }
    context_.providers.read(importSessionStateProvider)
        ->recordOutcome(session.sessionPath, ZeltaSessionImport::Outcome::failed, shown, std::move(steps));
    // Its rows go with it: the footer speaks for the run, not for a failed session.
    processes.clear();
    // The log keeps the raw error, while the returned message carries the wording meant for the
    // user.
    logDebug(u"Batch import session \""_s + session.sessionName + u"\" failed: "_s + error, LogLevel::error);
    return u"Import session \""_s + session.sessionName + u"\" failed: "_s + shown;
}

// Clears the opening marks as well, for a session that ends before sessionOpened.
void MultiImportState::sessionEnded(int, bool runStopped) {
    opening = false;
    openingSessionIndex.reset();
    // A stopped session keeps its "Active" card until the run is resumed.
    if (!runStopped) {
        runningSessionIndex.reset();
    }
    rebuild();
}

void MultiImportState::runEnded(bool runStopped) {
    const auto &sessions = context_.providers.read(importSessionStateProvider)->sessions;
    // A run that found every queued session finished or failed has no live rows to show.
    const bool anyPending = std::any_of(sessions.begin(), sessions.end(), [](const auto &session) {
        return session.outcome == ZeltaSessionImport::Outcome::pending;
    });
    if (!runStopped && !sessions.empty() && !anyPending) {
        processes.clear();
    }
    rebuild();
}

void MultiImportState::runCancelled() {
    opening = false;
    openingSessionIndex.reset();
    runningSessionIndex.reset();
}

// Replaces only rows whose step has ended; a row without an outcome keeps its live look, including
// `active`.
void MultiImportState::showSteps(const ImportStepOutcomes &steps) {
    if (processes.empty()) {
        return;
    }
    const std::vector<ImportProcessState> rows = importProcesses(steps);
    for (std::size_t i = 0; i < rows.size() && i < processes.size(); ++i) {
        if (rows[i].ended()) {
            processes[i] = rows[i];
        }
    }
    rebuild();
}

void MultiImportState::applyReport(const ImportReport &report) {
    const auto instruments = context_.providers.read(instrumentNotifierProvider);
    for (const auto &track : applyImportRenames(report, importedTracks_)) {
        instruments->updateInstrument(track);
    }
}

// Takes the session by value because `data` refers into it across the awaits. An empty result
// means the driver was not run.
QCoro::Task<std::optional<ImportStepOutcomes>> MultiImportState::importSession(ZeltaSessionImport session) {
    const auto self = shared_from_this();
    const MultiTrackImportData &data = session.data;
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    const auto instruments = providers.read(instrumentNotifierProvider);
    const auto routes = providers.read(routeOutputProvider);
    const auto utility = providers.read(utilityStatesProvider);

    if (context.analytics) {
        // Detached, so the import does not wait for the event to be sent.
        startDetached(sendScreenToPostHog(u"Batch import"_s, providers, *context.analytics, clockOf(context)));
    }
    sendClickedEvent(context_, u"import_clicked"_s);

    const QString serial = co_await serialForAnalytics(context_);
    nlohmann::ordered_json tracks = nlohmann::ordered_json::array();
    // The workspace's tracks as they stand before this session's copies replace them.
    for (const auto &track : instruments->tracks) {
        tracks.push_back(track->toSupa());
    }
    nlohmann::ordered_json button = nlohmann::ordered_json::object();
    button["serial"] = serial.toStdString();
    button["tracks"] = std::move(tracks);
    button["stereo2mono"] = instruments->isStereoMonoActive;
    button["strip_silence"] = instruments->isStripSilenceActive;
    button["routing"] = routes->isRoutingActive;
    button["move_tracks"] = routes->moveTracksToFolder;
    button["daw"] = runningDawCode(utility->daw).toStdString();
    if (context.analytics) {
        startDetached(context.analytics->capture(u"import_button"_s, std::move(button)));
    }

    const QString serialAgain = co_await serialForAnalytics(context_);
    nlohmann::ordered_json importData = nlohmann::ordered_json::object();
    importData["serial"] = serialAgain.toStdString();
    importData["tracks"] = data.tracks.size();
    importData["current_daw"] = dawDisplayName(utility->currentDaw).toStdString();
    if (context.analytics) {
        startDetached(context.analytics->capture(u"import_data"_s, std::move(importData)));
    } else {
        logDebug(u"No analytics in this run: the import events were not sent"_s);
    }
    // Left while the serial was read: the workspace stays as the user sees it.
    if (!pageShown()) {
        utility->setBusy(false);
        co_return std::nullopt;
    }

    logDebug(u"Importing tracks: "_s + QString::number(data.tracks.size()));
    initImportProcesses();
    processes[0].active = true;
    rebuild();

    // The workspace shows the session being imported; the report's names land on these copies, so
    // nothing of the import reaches the queued session.
    instruments->clearInstruments();
    importedTracks_.clear();
    for (const auto &track : data.tracks) {
        // The same pointer goes to the workspace and to importedTracks_, where applyReport later
        // looks for the tracks to rename.
        importedTracks_.push_back(track->copy());
        instruments->addInstrument(importedTracks_.back());
    }
    ImportJob job = withImportSettings(session.job, providers);
    // Owner-bound: a report that comes after the state went changes nothing.
    ImportReportSink report = [weak = weak_from_this()](const ImportReport &told) {
        if (const auto state = weak.lock()) {
            state->applyReport(told);
        }
    };

    std::optional<ImportStepOutcomes> steps;
    // A stop pressed while the serial was read takes effect here: `steps` stays empty and
    // runSession records no outcome, so the session remains pending.
    if (pageShown() && !stopRequested()) {
        try {
            if (session.daw == Daw::protools) {
                steps = co_await requireService(page_.importWithProTools, "importWithProTools")(std::move(job),
                                                                                                std::move(report));
            } else {
                steps = co_await requireService(context.sessions.sessionDialogImportLogic,
                                                "sessionDialogImportLogic")(std::move(job), std::move(report));
            }
        } catch (const ImportStepsFailure &failure) {
            // Saved before rethrowing, because sessionFailed receives only the error text. Other
            // exceptions leave failedSteps_ empty.
            failedSteps_ = failure.steps();
            throw;
        }
        showSteps(*steps);
    }
    // Also reached when the driver was passed over, so the busy mark is cleared in that case too.
    co_await requireService(context.sessions.focusZelta, "focusZelta")();
    utility->setBusy(false);
    co_return steps;
}

} // namespace kavrin
