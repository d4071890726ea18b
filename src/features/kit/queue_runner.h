#pragma once

#include "base/async/task_scope.h"
#include "models/batch/zelta_session.h"
#include "models/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace kavrin {

class AsyncMutex;
class Clock;
struct SessionServices;

// The queued session a run opens, by its path.
struct QueuedSessionRef {
    QString sessionPath;
    QString sessionName;
    Daw daw = Daw::protools;
};

// What one kind of queue does with its sessions: which ones a run takes, the work on an opened
// one, how a failure is kept, and the marks the page shows meanwhile. The runner calls it on the
// UI thread, one session at a time.
class QueueRunDriver {
public:
    virtual ~QueueRunDriver() = default;

    // Read before each step: sessions queued meanwhile are run too.
    virtual int queueLength() const = 0;
    // Takes the session at `index` for the step, keeping its own copy (the queue's entry may
    // change or go meanwhile); none: the run leaves it be.
    virtual std::optional<QueuedSessionRef> takeSession(int index) = 0;
    // Whether the run goes on now; checked before each session and after each wait of an opening.
    virtual bool goesOn() const { return true; }
    // Works on the taken session, open, in front and settled; true when the run is to end after it.
    virtual QCoro::Task<bool> runSession(int index) = 0;
    // Keeps the failure of the session at `index`; returns what the page shows (nothing when empty).
    virtual QString sessionFailed(int index, const QString &error) = 0;

    virtual void runStarts() {}
    virtual void sessionOpening(int /*index*/) {}
    virtual void sessionOpened(int /*index*/) {}
    // After the session's work or failure; `stopped`: the run was stopped meanwhile.
    virtual void sessionEnded(int /*index*/, bool /*stopped*/) {}
    // The run is over and no longer live.
    virtual void runEnded(bool /*stopped*/) {}
    virtual void runCancelled() {}
};

// Walks a live queue by position: opens each session the driver takes, brings the app to the
// front, lets the DAW settle and hands the session to the driver. One run at a time: a run started
// while another is live (a resumed one) waits for it to end. It holds no widget; a page watches it.
class QueueRunner : public ChangeNotifier, public std::enable_shared_from_this<QueueRunner> {
public:
    static constexpr std::chrono::seconds kSettleWait{2};

    // The driver is held weakly; a run keeps it alive until the run ends.
    static std::shared_ptr<QueueRunner> create(const SessionServices &sessions, Clock &clock,
                                               std::weak_ptr<QueueRunDriver> driver);
    ~QueueRunner() override;

    // Runs the queue from its first position.
    QCoro::Task<> run();
    // A run live from now, started on the next turn of the event loop while `owner` stands.
    void startSoon(QObject *owner);
    // Every run, also one still waiting for its turn, ends at its next check.
    void stop();

    // A run is going or waiting for its turn.
    bool runLive() const { return !runs_.empty(); }
    // The run holding the turn was stopped; none when no run holds it.
    std::optional<bool> activeRunStopped() const;

    // Where a failed session is shown; the page sets it while it stands.
    std::function<void(const QString &)> onFailure;

private:
    struct Run {
        bool stopped = false;
    };

    QueueRunner(const SessionServices &sessions, Clock &clock, std::weak_ptr<QueueRunDriver> driver);
    std::shared_ptr<Run> addRun();
    QCoro::Task<> runQueue(std::shared_ptr<Run> run);
    QCoro::Task<bool> runSession(QueueRunDriver &driver, int index, QueuedSessionRef session, std::shared_ptr<Run> run);
    void endRun(const std::shared_ptr<Run> &run);

    const SessionServices &sessions_;
    Clock &clock_;
    std::weak_ptr<QueueRunDriver> driver_;
    std::unique_ptr<AsyncMutex> turn_;
    TaskScope work_;
    std::vector<std::shared_ptr<Run>> runs_;
    std::shared_ptr<Run> activeRun_;
};

} // namespace kavrin
