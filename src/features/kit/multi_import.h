#pragma once

#include "base/async/once_per_turn.h"
#include "models/batch/zelta_session.h"
#include "models/change_notifier.h"
#include "ui/shell/queue_run_frame.h"
#include "ui/theme/apple_hig_theme.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace kavrin {

class AsyncMutex;
struct AppContext;
class MultiImport;

// One step row of a queued import session.
struct ImportProcessState {
    QString title;
    QString description;
    bool active = false;
    bool done = false;

    bool operator==(const ImportProcessState &) const = default;
};

// "Importing", "Routing" and "Strip Silence" in that order, each `done` as given and not active.
std::vector<ImportProcessState> importProcesses(bool done = false);

// How one session card looks.
enum class SessionCardState { opening, completed, failed, active, other };

struct SessionCardLook {
    QString chip;             // empty: no chip
    QColor chipColor;         // the chip's fill
    QColor background;
    std::optional<QColor> border; // 1 px; none: no border
};

SessionCardLook sessionCardLook(SessionCardState state, const AppleHigTheme &colors);
// "<n> tracks • <route>": the display name of the first route output, or "N/A".
QString sessionCardSubtitle(const ZeltaSessionImport &session);

// What the footer offers for the live step rows. A run with a failed session never says
// "Import completed".
struct MultiImportFooter {
    bool ring = false;
    QString status;
    QString primaryButton; // "Start new", "Resume import" or "Stop import"; "Back" always stands beside it
};

MultiImportFooter multiImportFooter(const std::vector<ImportProcessState> &processes, bool stopped,
                                    bool anyFailed = false);

// The page's state and its queue runner. The page and a running import share it, so an import
// left with "Back" can finish the session it is in without the page; it starts no other.
class MultiImportState : public std::enable_shared_from_this<MultiImportState> {
public:
    static std::shared_ptr<MultiImportState> create(AppContext &context, MultiImport *page);
    ~MultiImportState();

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
    // Imports the queue, one session after another, from the first position not done. A run
    // started while another is live waits for it to end.
    QCoro::Task<> batchImporter();
    // The page's first run: live from now, started on the next turn of the event loop (once the
    // page stands on its navigator, so the runner's messages have a window to show in).
    void startBatchImporterSoon(QObject *owner);
    // Imports one queued session's tracks into the session the DAW shows now, with `daw`'s driver;
    // true once the driver has run to its end.
    QCoro::Task<bool> importSession(MultiTrackImportData data, Daw daw);
    std::vector<ImportProcessState> getProcessesForSession(int index) const;
    // Done and failed marks come from the queue; "Active" is only the session really running.
    SessionCardState cardState(int index) const;

    void stopImport();
    void resumeImport();
    // A run is going or waiting for its turn.
    bool runLive() const { return !runs_.empty(); }
    // The page has been left; what runs finishes its session and starts no other.
    void leavePage() { left_ = true; }
    bool pageShown() const { return !page_.isNull() && !left_; }

private:
    struct Run {
        bool stopped = false;
    };

    MultiImportState(AppContext &context, MultiImport *page);
    QCoro::Task<> runQueue(std::shared_ptr<Run> run);
    // Opens and imports the session at `index`; true when the run is to end after it.
    QCoro::Task<bool> runSession(int index, ZeltaSessionImport session, std::shared_ptr<Run> run);
    void reportFailure(const QString &sessionName, const QString &error);
    bool stopRequested() const;
    QCoro::Task<QString> readSerial();
    void sendImportClicked();
    void rebuild();

    AppContext &context_;
    QPointer<MultiImport> page_;
    bool left_ = false;
    // One runner at a time: a resumed run waits here for the stopped one.
    std::unique_ptr<AsyncMutex> runner_;
    std::vector<std::shared_ptr<Run>> runs_;
    std::shared_ptr<Run> activeRun_;
};

// The multi-session import page: imports the queued import sessions one after another, with a
// card per session and a footer to stop, resume, go back or start anew.
class MultiImport : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadeWidth = QueueRunFrame::kShadeWidth;

    explicit MultiImport(AppContext &context, QWidget *parent = nullptr);
    ~MultiImport() override;

    const std::shared_ptr<MultiImportState> &state() const { return state_; }
    // Builds the cards and the footer again on the next turn of the event loop.
    void scheduleRebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Whether the page stands in the shell is known only once it is placed.
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void buildCards();
    void buildFooter();
    void placeShade();
    void pressBack();
    void pressStartNew();

    AppContext &context_;
    std::shared_ptr<MultiImportState> state_;
    Subscriptions subscriptions_;
    OncePerTurn rebuildSoon_{this, [this] { rebuild(); }};
    QWidget *sidebar_ = nullptr;
    QueueRunFrame frame_;
};

// One step row: a 20 px icon (a ring while the step runs, a green check once done, an empty circle
// otherwise), the title and, at the right, the description.
class MultiImportBatchProcessRow : public QWidget {
    Q_OBJECT
public:
    enum class Icon { ring, check, empty };

    MultiImportBatchProcessRow(const ImportProcessState &process, bool stopped, QWidget *parent = nullptr);
    Icon icon() const { return icon_; }

private:
    Icon icon_;
};

} // namespace kavrin
