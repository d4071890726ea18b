/*
 * Bounces the selected prints of each queued session, uploads their files to Samply where a
 * project is set, and keeps the state the printing page shows. The queue runner drives it through
 * the driver overrides: takeSession copies a session, runSession loads its prints and awaits
 * bounce, and recordOutcome or sessionFailed files the result. Stopping sets a shared flag that
 * bounce reads between steps; resuming calls bounce again outside the runner, starting at
 * savedIndex_. Both ways share view_, and runLive covers both, so the busy flags fall only when
 * neither is going.
 */
#include "features/export/internal/print_run.h"

#include "base/async/cancellation.h"
#include "base/async/clock.h"
#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_outputs.h"
#include "engines/daw/import_error_texts.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/services/posthog_client.h"
#include "engines/services/samply_client.h"
#include "features/export/internal/export_view_model.h"
#include "features/kit/queue_analytics.h"
#include "models/export/export_data_model.h"
#include "models/export/print_job.h"
#include "models/export/print_model.h"
#include "platform/secret_store.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "state/stop_flag.h"
#include "ui/shell/app_context.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The run a page shows while it is live; held weakly, so a finished run goes with its last page.
class LiveExportedPrints : public ChangeNotifier {
public:
    // Whoever asks for the run has to hold the shared pointer it gets, as this one does not keep
    // the run alive.
    std::weak_ptr<ExportedPrintsState> run;
};

const StoreProvider<LiveExportedPrints> liveExportedPrintsProvider(
    "liveExportedPrintsProvider", [](ProviderContainer &) { return std::make_shared<LiveExportedPrints>(); });

// Only called when a bounce gave no files and no failure of its own. Pro Tools without a route
// output gets its own text, because there the missing output explains the empty result.
QString noFileText(const ExportDataModel &data, Daw currentDaw) {
    if (currentDaw == Daw::protools && !data.routeOutput) {
        return u"No file was written: Pro Tools showed no output or bus to print from."_s;
    }
    return u"No file was written."_s;
}

// For the log: two paths give "[a.wav, b.wav]", none gives "[]".
QString pathsText(const std::vector<QString> &paths) {
    QStringList list;
    for (const QString &path : paths) {
        list << path;
    }
    return u"["_s + list.join(u", "_s) + u"]"_s;
}

} // namespace

QString toString(BounceOutcome outcome) {
    switch (outcome) {
    case BounceOutcome::completed:
        return u"_BounceOutcome.completed"_s;
    case BounceOutcome::cancelled:
        return u"_BounceOutcome.cancelled"_s;
    case BounceOutcome::failed:
        // Leaves the switch for the return below, which also gives a value outside the enum a
        // text.
        break;
    }
    return u"_BounceOutcome.failed"_s;
}

ExportedPrintsFooter exportedPrintsFooter(const std::vector<PrintStates> &printStates, bool stopped,
                                          bool endedWithFailures) {
    // True for an empty list as well, which is why the completed status below also asks for at
    // least one print.
    const bool allDone =
        std::all_of(printStates.begin(), printStates.end(), [](const PrintStates &state) { return state.done; });
    // A stopped last session can still be resumed; otherwise a run that lost a session says so.
    const bool failuresShown = endedWithFailures && (allDone || !stopped);
    ExportedPrintsFooter footer;
    if (failuresShown) {
        footer.status = u"Bounce ended with failures"_s;
    } else if (!printStates.empty() && allDone) {
        footer.status = u"Bounce completed"_s;
    } else if (stopped) {
        footer.status = u"Bounce stopped"_s;
    } else {
        footer.status = u"Bouncing"_s;
    }
    footer.ring = !allDone && !stopped && !failuresShown;
    footer.primaryButton = allDone || failuresShown ? u"Start new"_s
                           : stopped                ? u"Resume printing"_s
                                                    : u"Stop printing"_s;
    return footer;
}

// The only way to make a run: the constructor is private and leaves runner_ null, while most
// methods need it. The runner in turn needs a shared pointer to the finished state, so it can only
// be made in this second step.
std::shared_ptr<ExportedPrintsState> ExportedPrintsState::create(AppContext &context) {
    auto state = std::shared_ptr<ExportedPrintsState>(new ExportedPrintsState(context));
    // The driver pointer shares ownership with `state` but points at its private QueueRunDriver
    // base. The cast has to stand in a member, where that base is accessible.
    state->runner_ = QueueRunner::create(context.sessions, clockOf(context),
                                         std::shared_ptr<QueueRunDriver>(state, static_cast<QueueRunDriver *>(state.get())));
    return state;
}

ExportedPrintsState::ExportedPrintsState(AppContext &context)
    : context_(context), exportViewModel_(ExportViewModel::create()) {}

ExportedPrintsState::~ExportedPrintsState() = default;

// Gives back the current run only while something in it is going. A run that has ended is replaced
// even if a page still holds it, so a new page starts with empty print states.
std::shared_ptr<ExportedPrintsState> liveExportedPrintsState(AppContext &context) {
    const auto live = context.providers.read(liveExportedPrintsProvider);
    std::shared_ptr<ExportedPrintsState> run = live->run.lock();
    if (run && run->runLive()) {
        return run;
    }
    run = ExportedPrintsState::create(context);
    live->run = run;
    return run;
}

int ExportedPrintsState::attachPage(ExportedPrintsPage page) {
    page_ = std::move(page);
    // Numbers start at 1, which leaves 0 free for "no page".
    shownPage_ = ++pagesAttached_;
    runner_->onFailure = page_.showFailure;
    return shownPage_;
}

void ExportedPrintsState::leavePage(int page) {
    // A late goodbye must not cut off the next page: if page 2 was attached before page 1 leaves,
    // shownPage_ is 2 and leavePage(1) changes nothing.
    if (page != 0 && shownPage_ == page) {
        shownPage_ = 0;
        page_ = {};
        // The callback belongs to the page, so it goes together with page_ and the runner can no
        // longer call into a page that has left.
        runner_->onFailure = nullptr;
    }
}

// Changes made without a page stay in view_, where the next page attached finds them.
void ExportedPrintsState::rebuild() {
    if (pageShown()) {
        notifyListeners();
    }
}

void ExportedPrintsState::showError(const QString &text) {
    // Logged too: a run left with "Back" has no page to show it on.
    logDebug(text, LogLevel::error);
    if (pageShown() && runner_->onFailure) {
        runner_->onFailure(text);
    }
}

// Called when a session opens and again at the start of each bounce: a resumed bounce does not
// pass through sessionOpening, and the bounce before it has cleared busy.
void ExportedPrintsState::setRunActive() {
    context_.providers.read(printRunActiveProvider)->setValue(true);
    context_.providers.read(utilityStatesProvider)->setBusy(true);
}

// The run is over once neither the runner nor a bounce goes on; busy goes with it, whichever path
// ended it (a throw skips a bounce's own final steps).
void ExportedPrintsState::endRunIfIdle() {
    if (runLive()) {
        return;
    }
    context_.providers.read(printRunActiveProvider)->setValue(false);
    context_.providers.read(utilityStatesProvider)->setBusy(false);
}

void ExportedPrintsState::toggleExpanded(int index) {
    // erase returns how many entries it removed; 0 means the session was collapsed, so it is
    // expanded now.
    if (!view_.expandedSessions.erase(index)) {
        view_.expandedSessions.insert(index);
    }
    rebuild();
}

// Replaces the print list and sets the resume position back to the first print, so it must not run
// during a bounce, which reads both by index. Prints that are not selected get no entry, so
// positions in printStates can differ from those in data.prints().
void ExportedPrintsState::initPrintsBatch(const ExportDataModel &data) {
    view_.printStates.clear();
    savedIndex_ = 0;
    for (const auto &print : data.prints()) {
        if (print->selected) {
            view_.printStates.push_back(PrintStates{.print = print});
        }
    }
    rebuild();
}

void ExportedPrintsState::startBatchBouncerSoon() {
    // Live from now: a page made before the first turn watches this run rather than starting one.
    runner_->startSoon(QCoreApplication::instance());
}

// Files a session's end under its queue position. A session that failed and then completes after a
// resume loses its failure marks here.
void ExportedPrintsState::recordOutcome(int index, BounceOutcome outcome) {
    switch (outcome) {
    case BounceOutcome::completed:
        view_.failedSessions.erase(index);
        view_.sessionFailures.erase(index);
        view_.doneSessions.insert(index);
        // A copy, because the next session's initPrintsBatch clears printStates.
        view_.finishedPrintStates[index] = view_.printStates;
        break;
    case BounceOutcome::failed:
        view_.failedSessions.insert(index);
        view_.finishedPrintStates[index] = view_.printStates;
        break;
    // A cancelled session counts as neither done nor failed; a resumed bounce can still record its
    // real end.
    case BounceOutcome::cancelled:
        break;
    }
}

// Read from the store on each call, so sessions queued during the run are counted.
int ExportedPrintsState::queueLength() const {
    return int(context_.providers.read(exportSessionStateProvider)->sessions.size());
}

// Must come before runSession and sessionFailed, which both read session_. The index has to be
// below queueLength(), as the access is unchecked.
std::optional<QueuedSessionRef> ExportedPrintsState::takeSession(int index) {
    session_ = context_.providers.read(exportSessionStateProvider)->sessions[std::size_t(index)];
    return QueuedSessionRef{.sessionPath = session_->sessionPath, .sessionName = session_->sessionName, .daw = session_->daw};
}

void ExportedPrintsState::sessionOpening(int index) {
    setRunActive();
    view_.openingSessionIndex = index;
    rebuild();
}

void ExportedPrintsState::sessionOpened(int) {
    view_.openingSessionIndex.reset();
    rebuild();
}

QCoro::Task<bool> ExportedPrintsState::runSession(int index) {
    const auto self = shared_from_this();
    // A copy of its own, so a later takeSession cannot change it during the wait below.
    const ZeltaSessionExport session = *session_;
    if (!session.data) {
        // Thrown before currentIndex_ is set, so sessionFailed does not file the previous
        // session's prints under this one.
        throw StateError(u"The queued session holds no export settings."_s);
    }
    currentIndex_ = index;
    currentData_ = session.data;
    initPrintsBatch(*session.data);
    const BounceOutcome outcome = co_await bounce(session.data);
    recordOutcome(index, outcome);
    // True tells the runner that the user stopped; a failed bounce returns false, just as a
    // completed one does.
    co_return outcome == BounceOutcome::cancelled;
}

// The raw error goes to the log, while the page and the returned text get the wording meant for
// users.
QString ExportedPrintsState::sessionFailed(int index, const QString &error) {
    const QString shown = failureTextForUser(error);
    view_.failedSessions.insert(index);
    view_.sessionFailures[index] = shown;
    // A session that failed before its prints were loaded has no print states of its own to keep.
    if (currentIndex_ == index) {
        view_.finishedPrintStates[index] = view_.printStates;
    }
    logDebug(u"Batch export session \""_s + session_->sessionName + u"\" failed: "_s + error, LogLevel::error);
    const QString text = u"Session \""_s + session_->sessionName + u"\" failed: "_s + shown;
    // Logged too: a run left with "Back" has no page to show it on.
    logDebug(text, LogLevel::error);
    return text;
}

void ExportedPrintsState::sessionEnded(int, bool) {
    // Also covers a session that ended without reaching sessionOpened. A leftover index would make
    // resumePrinting refuse to act.
    view_.openingSessionIndex.reset();
    rebuild();
}

void ExportedPrintsState::runEnded(bool) {
    rebuild();
    endRunIfIdle();
}

void ExportedPrintsState::runCancelled() {
    view_.openingSessionIndex.reset();
    endRunIfIdle();
}

// An empty string stands for no token: no secret store, nothing saved, or a read that failed. Only
// a cancellation gets out as an exception.
QCoro::Task<QString> ExportedPrintsState::readSamplyToken() {
    const auto self = shared_from_this();
    if (context_.secrets == nullptr) {
        co_return QString();
    }
    try {
        const std::optional<QString> token = co_await context_.secrets->read(samplyTokenKey());
        co_return token.value_or(QString());
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // Without the token nothing is uploaded; the prints themselves go on.
        logDebug(u"Samply token unreadable: "_s + errorText(error), LogLevel::error);
    }
    co_return QString();
}

// Bounces from savedIndex_ on, one print at a time, and returns how it ended. Needs
// initPrintsBatch first for a new session; a resume keeps the list and position as they are.
QCoro::Task<BounceOutcome> ExportedPrintsState::bounce(std::shared_ptr<ExportDataModel> data) {
    const auto self = shared_from_this();
    ++bounces_;
    // Lowers the count on every way out, a throw included; otherwise runLive() would stay true and
    // the run could never go idle. Declared after `self`, it is destroyed first, while the state
    // still exists.
    struct BounceEnd {
        ExportedPrintsState &state;
        ~BounceEnd() { --state.bounces_; }
    } end{*this};

    ProviderContainer &providers = context_.providers;
    const auto utility = providers.read(utilityStatesProvider);
    const auto cancelledFlag = providers.read(printCancelledProvider);
    setRunActive();

    sendClickedEvent(context_, u"export_clicked"_s);
    if (context_.analytics) {
        // Detached, so the bounce does not wait for analytics.
        startDetached(sendScreenToPostHog(u"Bounce page"_s, providers, *context_.analytics, clockOf(context_)));
    }
    const QString token = co_await readSamplyToken();
    const QString serial = co_await serialForAnalytics(context_);
    Json prints = Json::array();
    // Reports all prints of the session, not just the selected ones.
    for (const auto &print : data->prints()) {
        prints.push_back(print->toJson());
    }
    Json exportData = Json::object();
    exportData["serial"] = serial.toStdString();
    exportData["prints"] = std::move(prints);
    exportData["current_daw"] = dawDisplayName(utility->currentDaw).toStdString();
    if (context_.analytics) {
        startDetached(context_.analytics->capture(u"export_data"_s, std::move(exportData)));
    }
    logDebug(u"Bouncing prints: "_s + QString::number(data->prints().size()));

    if (utility->currentDaw == Daw::protools) {
        const auto routes = providers.read(routeOutputProvider);
        // Outputs read earlier are reused; the DAW is asked only when the list is empty.
        if (routes->routeOutputsExport.empty()) {
            if (!pageShown()) {
                // Nobody to read the outputs for: the run ends here, and the runner clears busy.
                co_return BounceOutcome::cancelled;
            }
            // The export list: the import reader would fill the other one and leave no mix source.
            co_await providers.read(dawOutputsProvider)->getOutputsExport(providers, page_.dawView ? page_.dawView() : nullptr);
        }
        // Keeps an output already chosen and otherwise takes the first one. If the list is still
        // empty after the read, routeOutput stays unset.
        if (!routes->routeOutputsExport.empty() && !data->routeOutput) {
            data->routeOutput = routes->routeOutputsExport.front();
        }
    }
    logDebug(u"Selected route output: "_s + (data->routeOutput ? data->routeOutput->name : u"null"_s));

    view_.stopped = false;
    cancelledFlag->setValue(false);
    logDebug(u"bounce "_s + QString::number(view_.printStates.size()));

    // The project is the one the export screen shows, not the queued copy's.
    const auto appData = providers.read(exportProvider);
    BounceOutcome outcome = BounceOutcome::completed;
    // With 5 prints and savedIndex_ at 2, prints 0 and 1 are left alone and the loop starts with
    // the third. It has no end condition of its own, since each exit below sets the outcome.
    for (int i = savedIndex_;; ++i) {
        // Checked before the stop: if the user stops during the last print's upload, that print
        // still finishes and the session counts as completed.
        if (i >= int(view_.printStates.size())) {
            outcome = BounceOutcome::completed;
            break;
        }
        // Catches a stop made during the previous print's upload. That print is already done and
        // savedIndex_ is past it, so a resume starts with this one.
        if (view_.stopped || cancelledFlag->value()) {
            outcome = cancelledFlag->value() ? BounceOutcome::cancelled : BounceOutcome::completed;
            break;
        }
        // By index: a rebuild of the list (a new session) never happens while this bounce runs.
        const std::shared_ptr<PrintModel> print = view_.printStates[std::size_t(i)].print;
        view_.printStates[std::size_t(i)].bouncing = true;
        view_.printStates[std::size_t(i)].failure.clear();
        rebuild();
        logDebug(u"Bouncing "_s + print->name);
        PrintResult result;
        {
            // Ties the cancel flag to a stop token for this one print, so "Stop printing" can
            // reach a bounce that is already running.
            const StopFromFlag stop(providers.read(printCancelledProvider));
            result = co_await exportViewModel_->bounce(context_, PrintJob::of(*data, *print), stop.token());
        }
        logDebug(u"Bouncing "_s + print->name);
        logDebug(pathsText(result.paths));
        // The one place a bounce's files reach the print.
        print->paths = result.paths;
        print->notifyListeners();

        PrintStates &state = view_.printStates[std::size_t(i)];
        // A bounce that ended without a file printed nothing: never a done print.
        const std::optional<QString> failure =
            result.failure ? result.failure
            : !cancelledFlag->value() && result.paths.empty()
                ? std::optional(noFileText(*data, utility->currentDaw))
                : std::nullopt;
        if (failure) {
            state.bouncing = false;
            state.failure = *failure;
            // Makes the run resumable. savedIndex_ still points at this print, so "Resume
            // printing" tries it again before the later ones.
            view_.stopped = true;
            showError(u"Export failed for "_s + print->name + u": "_s + *failure);
            exportViewModel_->reset();
            rebuild();
            // A print that fails after "Stop printing" ends the run as the stop asked.
            outcome = cancelledFlag->value() ? BounceOutcome::cancelled : BounceOutcome::failed;
            break;
        }
        // Applies even if the bounce wrote its files before the stop took hold: the print is not
        // marked done, and a resume bounces it again.
        if (cancelledFlag->value()) {
            view_.stopped = true;
            state.bouncing = false;
            rebuild();
            outcome = BounceOutcome::cancelled;
            break;
        }
        const QString projectId = appData->samplyProjectID.value_or(QString());
        // Stays empty when the export has no Samply project, which the card can tell apart from a
        // skipped or failed upload.
        std::optional<StepOutcome> upload;
        if (!projectId.isEmpty() && token.isEmpty()) {
            upload = StepOutcome::skipped(u"Not uploaded to Samply: you are not logged in to Samply"_s);
        } else if (!projectId.isEmpty()) {
            state.uploading = true;
            rebuild();
            // A failed upload comes back as an outcome, not an exception, so the print below still
            // counts as done.
            upload = co_await uploadToSamply(print, projectId, appData->samplyProjectName.value_or(projectId), token);
        }
        // Looked up again by index after the wait for the upload.
        PrintStates &finished = view_.printStates[std::size_t(i)];
        finished.bouncing = false;
        finished.uploading = false;
        finished.upload = upload;
        finished.done = true;
        // Moves only once the print is finished: after the print at index 2 it is 3, the next one
        // to bounce.
        savedIndex_ = i + 1;
        print->notifyListeners();
        rebuild();
    }

    // Reached by completed, cancelled and failed bounces alike, but not by the early return for a
    // missing page or by an exception.
    co_await requireService(context_.sessions.focusZelta, "focusZelta")();
    // Clears busy only. printRunActive waits for endRunIfIdle, as bounces_ still counts this
    // bounce and the runner may have more sessions.
    utility->setBusy(false);
    co_return outcome;
}

QCoro::Task<StepOutcome> ExportedPrintsState::uploadToSamply(std::shared_ptr<PrintModel> print, QString projectId,
                                                             QString projectName, QString token) {
    const auto self = shared_from_this();
    // A copy, so the loop does not depend on the print's own list staying unchanged during the
    // uploads.
    const std::vector<QString> paths = print->paths;
    StepOutcome outcome = StepOutcome::done(u"Uploaded to Samply project "_s + projectName);
    for (const QString &path : paths) {
        logDebug(u"Uploading "_s + path + u" to project "_s + projectId);
        // Stays empty when the file was uploaded. One file's failure does not end the loop: with
        // the second of three missing, the third is still tried.
        QString reason;
        if (!QFileInfo(path).isFile()) {
            logDebug(u"File "_s + path + u" does not exist, skipping upload."_s);
            reason = u"File "_s + path + u" does not exist"_s;
        } else if (context_.samply == nullptr) {
            reason = u"Samply is not available in this run"_s;
            logDebug(u"Samply upload failed for "_s + path + u": "_s + reason, LogLevel::error);
        } else {
            try {
                co_await context_.samply->uploadFileToProject(projectId, token, path);
            } catch (const CancelledError &) {
                throw;
            } catch (const std::exception &error) {
                reason = errorText(error);
                logDebug(u"Samply upload failed for "_s + path + u": "_s + reason, LogLevel::error);
            }
        }
        if (!reason.isEmpty()) {
            showError(u"Samply upload failed for "_s + print->name + u": "_s + reason);
            // Folded in with worseOf, so a later good upload does not reset the result to done.
            outcome = worseOf(outcome, StepOutcome::failed(u"Samply upload to "_s + projectName + u" failed: "_s + reason));
        }
    }
    logDebug(u"completed Samply upload for "_s + print->name);
    co_return outcome;
}

// Only asks for the stop and returns at once. The page shows it right away, while the running
// print ends when its bounce reacts to the token.
void ExportedPrintsState::stopPrinting() {
    view_.stopped = true;
    context_.providers.read(printCancelledProvider)->setValue(true);
    rebuild();
}

void ExportedPrintsState::resumePrinting() {
    if (!view_.stopped || bounces_ > 0 || sessionOpening() || !currentData_ || !currentIndex_) {
        return;
    }
    // Cleared before the bounce starts, so a second press is turned away by the check above.
    view_.stopped = false;
    context_.providers.read(printCancelledProvider)->setValue(false);
    rebuild();
    work_.start(resumeBounce());
}

// Does for a resumed bounce what the runner does for a queued one: it records the outcome, or
// files and shows the error itself.
QCoro::Task<> ExportedPrintsState::resumeBounce() {
    const auto self = shared_from_this();
    // Copied before the wait, so the result is filed under the session that was resumed.
    const int index = *currentIndex_;
    try {
        const BounceOutcome outcome = co_await bounce(currentData_);
        recordOutcome(index, outcome);
    } catch (const CancelledError &) {
        // A cancellation skips the lines at the end, so the run's flags are settled here before it
        // is passed on.
        endRunIfIdle();
        throw;
    } catch (const std::exception &error) {
        view_.failedSessions.insert(index);
        const QString text = errorText(error);
        view_.sessionFailures[index] = text;
        logDebug(u"Resumed printing failed: "_s + text, LogLevel::error);
        showError(text);
    }
    rebuild();
    // bounce() has already lowered its count when control gets back here, so the flags are cleared
    // unless the runner is still going.
    endRunIfIdle();
}

} // namespace kavrin
