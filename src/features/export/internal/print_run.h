#pragma once

#include "base/async/task_scope.h"
#include "features/export/internal/print_states.h"
#include "features/kit/queue_runner.h"
#include "models/batch/zelta_session.h"
#include "models/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class DawView;
class ExportDataModel;
class ExportViewModel;
class PrintModel;
struct AppContext;

// How the bounce of one queued session ended.
enum class BounceOutcome { completed, cancelled, failed };

// "_BounceOutcome.completed", ...
QString toString(BounceOutcome outcome);

// What the printing page's footer offers for the run's print states.
struct ExportedPrintsFooter {
    bool ring = false;
    QString status;
    // "Start new", "Resume printing" or "Stop printing"; "Back" always stands beside it.
    QString primaryButton;
};

// `endedWithFailures`: the run is over and a session of it failed; "Bounce completed" is never
// shown for it.
ExportedPrintsFooter exportedPrintsFooter(const std::vector<PrintStates> &printStates, bool stopped,
                                          bool endedWithFailures = false);

// What the run asks of the page that shows it, where only a widget can act.
struct ExportedPrintsPage {
    // A failure of the run, told on the page.
    std::function<void(const QString &)> showFailure;
    // The view the DAW's outputs read reports on.
    std::function<std::shared_ptr<DawView>()> dawView;
};

// The printing page's run: the queue runner's bounce driver, the bounce of one session's prints and
// what the page shows of them. The runner's coroutines keep it alive, so "Back" leaves the run
// going; the page only watches it (it notifies on every change) and tells it when it goes. Snack
// bars and the runner's reads of the DAW's outputs need a shown page; without one they are skipped.
class ExportedPrintsState : public ChangeNotifier,
                            private QueueRunDriver,
                            public std::enable_shared_from_this<ExportedPrintsState> {
public:
    static std::shared_ptr<ExportedPrintsState> create(AppContext &context);
    ~ExportedPrintsState() override;

    const PrintRunView &view() const { return view_; }
    int savedIndex() const { return savedIndex_; }

    // The first run of a new page, started on the next turn of the event loop so the page stands
    // on its navigator before the runner's first message.
    void startBatchBouncerSoon();
    void initPrintsBatch(const ExportDataModel &data);
    // Bounces the remaining prints of `printStates` from `savedIndex` with `data`'s settings.
    QCoro::Task<BounceOutcome> bounce(std::shared_ptr<ExportDataModel> data);

    void stopPrinting();
    // Acts only while stopped, with no bounce running and no session opening: a second run over
    // the same print states would bounce a print twice.
    void resumePrinting();
    void toggleExpanded(int index);

    // The runner or a bounce is going; the page keeps "Start new" from clearing the queue under it.
    bool runLive() const { return runner_->runLive() || bounces_ > 0; }
    bool sessionOpening() const { return view_.openingSessionIndex.has_value(); }

    // The page that shows the run from now on; the number tells it apart when it leaves.
    int attachPage(ExportedPrintsPage page);
    // The page is going or has been left; what runs goes on without it. A page that was
    // followed by another leaves nothing.
    void leavePage(int page);
    bool pageShown() const { return shownPage_ != 0; }

private:
    explicit ExportedPrintsState(AppContext &context);

    // The runner's steps for the print queue: every session is bounced, also without a page.
    int queueLength() const override;
    std::optional<QueuedSessionRef> takeSession(int index) override;
    QCoro::Task<bool> runSession(int index) override;
    QString sessionFailed(int index, const QString &error) override;
    void sessionOpening(int index) override;
    void sessionOpened(int index) override;
    void sessionEnded(int index, bool stopped) override;
    void runEnded(bool stopped) override;
    void runCancelled() override;

    QCoro::Task<> resumeBounce();
    QCoro::Task<QString> readSamplyToken();
    // The upload of a print's files, told as the print's card shows it; it never fails the print.
    QCoro::Task<StepOutcome> uploadToSamply(std::shared_ptr<PrintModel> print, QString projectId,
                                            QString projectName, QString token);
    void recordOutcome(int index, BounceOutcome outcome);
    void showError(const QString &text);
    void setRunActive();
    void endRunIfIdle();
    void rebuild();

    AppContext &context_;
    ExportedPrintsPage page_;
    // The page attached last, while it stands; 0: none.
    int shownPage_ = 0;
    int pagesAttached_ = 0;
    PrintRunView view_;
    int savedIndex_ = 0;
    std::shared_ptr<QueueRunner> runner_;
    // The session the runner works on, as it was queued when its step began.
    std::optional<ZeltaSessionExport> session_;
    int bounces_ = 0;
    // The session whose prints `printStates` holds: "Resume printing" bounces with its data and
    // records its outcome at its position.
    std::optional<int> currentIndex_;
    std::shared_ptr<ExportDataModel> currentData_;
    // The bounce of one print at a time, this run's own.
    std::shared_ptr<ExportViewModel> exportViewModel_;
    TaskScope work_;
};

// The run a page shows now, while its runner or a bounce is going. A page made meanwhile watches
// that run instead of starting a second one: its runner reads the queue live, so a session queued
// since is bounced too.
std::shared_ptr<ExportedPrintsState> liveExportedPrintsState(AppContext &context);

} // namespace kavrin
