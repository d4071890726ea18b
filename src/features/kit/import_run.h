#pragma once

#include "base/async/task_scope.h"
#include "features/kit/queue_runner.h"
#include "models/batch/zelta_session.h"
#include "models/change_notifier.h"
#include "models/import/import_job.h"
#include "models/step_outcome.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QObject;

namespace kavrin {

struct AppContext;

// One step row of a queued import session. `done` holds only for a step that did its work; a
// skipped or failed one keeps its outcome and reason instead, and is never ticked.
struct ImportProcessState {
    QString title;
    QString description;
    bool active = false;
    bool done = false;
    std::optional<StepOutcome> outcome;

    // Done, skipped or failed: nothing more will happen to the step.
    bool ended() const { return done || outcome.has_value(); }
    void finish(const StepOutcome &ended);

    bool operator==(const ImportProcessState &) const = default;
};

// "Importing", "Routing" and "Strip Silence" in that order, each `done` as given and not active.
std::vector<ImportProcessState> importProcesses(bool done = false);
// The three rows with what an import's steps came to; a step it never reached stays pending.
std::vector<ImportProcessState> importProcesses(const ImportStepOutcomes &steps);

// How one session card looks.
enum class SessionCardState { opening, completed, failed, active, other };

// What the footer offers for the live step rows. A run with a failed session never says
// "Import completed".
struct MultiImportFooter {
    bool ring = false;
    QString status;
    QString primaryButton; // "Start new", "Resume import" or "Stop import"; "Back" always stands beside it
};

MultiImportFooter multiImportFooter(const std::vector<ImportProcessState> &processes, bool stopped,
                                    bool anyFailed = false);

// What the run asks of the page that shows it, where only a widget can act.
struct MultiImportPage {
    // A failed session, told on the page.
    std::function<void(const QString &)> showFailure;
    // The Pro Tools import driver, its dialogs standing on the page.
    std::function<QCoro::Task<ImportStepOutcomes>(ImportJob job, ImportReportSink report)> importWithProTools;
};

// The import page's view model and the queue runner's import driver. The page and a running
// import share it, so an import left with "Back" can finish the session it is in without the
// page; it starts no other. It notifies on every change the page shows.
class MultiImportState : public ChangeNotifier,
                         private QueueRunDriver,
                         public std::enable_shared_from_this<MultiImportState> {
public:
    static std::shared_ptr<MultiImportState> create(AppContext &context);
    ~MultiImportState() override;

    // The live step rows of the session being imported.
    std::vector<ImportProcessState> processes;
    // "Stop import" was pressed and not undone by "Resume import".
    bool stopped = false;
    bool opening = false;
    std::optional<int> openingSessionIndex;
    // The queue position of the session this page's run works on, from its opening to its end.
    std::optional<int> runningSessionIndex;
    std::set<int> expandedSessions;

    void initImportProcesses();
    // The page's first run: live from now, started on the next turn of the event loop (once the
    // page stands on its navigator, so the runner's messages have a window to show in).
    void startBatchImporterSoon(QObject *owner);
    std::vector<ImportProcessState> getProcessesForSession(int index) const;
    // Done and failed marks come from the queue; "Active" is only the session really running.
    SessionCardState cardState(int index) const;

    void stopImport();
    // Runs the queue again from the first position not done, once the stopped run has ended.
    void resumeImport();
    // A run is going or waiting for its turn.
    bool runLive() const { return runner_->runLive(); }

    // The page that shows the run, until it is left.
    void attachPage(MultiImportPage page);
    // The page has been left; what runs finishes its session and starts no other.
    void leavePage();
    bool pageShown() const { return shown_; }

private:
    explicit MultiImportState(AppContext &context);

    // The runner's steps for the import queue.
    int queueLength() const override;
    std::optional<QueuedSessionRef> takeSession(int index) override;
    bool goesOn() const override { return pageShown(); }
    QCoro::Task<bool> runSession(int index) override;
    QString sessionFailed(int index, const QString &error) override;
    void runStarts() override;
    void sessionOpening(int index) override;
    void sessionOpened(int index) override;
    void sessionEnded(int index, bool stopped) override;
    void runEnded(bool stopped) override;
    void runCancelled() override;

    // Imports one queued session's job into the session the DAW shows now, with its DAW's driver;
    // what its steps came to once the driver has run to its end, none when it did not run.
    QCoro::Task<std::optional<ImportStepOutcomes>> importSession(ZeltaSessionImport session);
    // The one place an import's report reaches the stores: the names the DAW gave go to the
    // workspace's copies of the session's tracks.
    void applyReport(const ImportReport &report);
    void showSteps(const ImportStepOutcomes &steps);
    bool stopRequested() const;
    void rebuild() { notifyListeners(); }

    AppContext &context_;
    MultiImportPage page_;
    bool shown_ = false;
    std::shared_ptr<QueueRunner> runner_;
    Subscriptions runnerChanges_;
    // The session the run works on, as it was queued when its step began.
    std::optional<ZeltaSessionImport> session_;
    // What the steps of the session that just failed came to, when its driver could tell.
    std::optional<ImportStepOutcomes> failedSteps_;
    // The workspace's copies of the tracks of the session being imported, in its job's order.
    std::vector<std::shared_ptr<Instrument>> importedTracks_;
    TaskScope work_;
};

} // namespace kavrin
