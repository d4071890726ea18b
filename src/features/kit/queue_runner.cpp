/*
 * Runs a queue of sessions one by one as a coroutine, and lets further runs wait their turn on a
 * mutex. A run is entered in `runs_` before its coroutine starts, becomes `activeRun_` once it
 * holds the turn, and leaves both when it ends. Stopping only sets a flag on each run; the loop
 * reads it between sessions and again before a session's work starts. Listeners hear when a run
 * begins to wait and when it is over.
 */
#include "features/kit/queue_runner.h"

#include "base/async/async_mutex.h"
#include "base/async/clock.h"
#include "base/async/errors.h"
#include "ui/shell/session_services.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>

namespace kavrin {

// The constructor is private, so `std::make_shared` can't reach it; the shared pointer is still
// needed, because runs call `shared_from_this()`.
std::shared_ptr<QueueRunner> QueueRunner::create(const SessionServices &sessions, Clock &clock,
                                                 std::weak_ptr<QueueRunDriver> driver) {
    return std::shared_ptr<QueueRunner>(new QueueRunner(sessions, clock, std::move(driver)));
}

QueueRunner::QueueRunner(const SessionServices &sessions, Clock &clock, std::weak_ptr<QueueRunDriver> driver)
    : sessions_(sessions), clock_(clock), driver_(std::move(driver)), turn_(std::make_unique<AsyncMutex>()) {}

// Defined here, where `AsyncMutex` is a complete type for the `unique_ptr` to delete.
QueueRunner::~QueueRunner() = default;

std::optional<bool> QueueRunner::activeRunStopped() const {
    return activeRun_ ? std::optional(activeRun_->stopped) : std::nullopt;
}

std::shared_ptr<QueueRunner::Run> QueueRunner::addRun() {
    auto run = std::make_shared<Run>();
    runs_.push_back(run);
    return run;
}

QCoro::Task<> QueueRunner::run() {
    co_await runQueue(addRun());
}

// `addRun()` is evaluated while the call is being posted, so `runLive()` is true at once and a
// `stop()` before the next turn already marks this run.
void QueueRunner::startSoon(QObject *owner) {
    QMetaObject::invokeMethod(
        owner, [self = shared_from_this(), run = addRun()] { self->work_.start(self->runQueue(run)); },
        Qt::QueuedConnection);
}

void QueueRunner::stop() {
    for (const auto &run : runs_) {
        run->stopped = true;
    }
}

// May be called twice for one run. The comparison keeps a run that ends from clearing another one
// that holds the turn.
void QueueRunner::endRun(const std::shared_ptr<Run> &run) {
    std::erase(runs_, run);
    if (activeRun_ == run) {
        activeRun_.reset();
    }
}

QCoro::Task<> QueueRunner::runQueue(std::shared_ptr<Run> run) {
    const auto self = shared_from_this();
    // However the run ends, it is no longer live and the page hears of it.
    struct RunEnd {
        QueueRunner &runner;
        std::shared_ptr<Run> run;
        ~RunEnd() {
            runner.endRun(run);
            runner.notifyListeners();
        }
    } end{*this, run};
    // Sent before the wait below, so a run that is still queued behind another is heard of too.
    notifyListeners();

    const AsyncMutex::Guard turn = co_await turn_->lock();
    // Locked only once the turn has come, so a waiting run doesn't keep the driver alive.
    const std::shared_ptr<QueueRunDriver> driver = driver_.lock();
    if (!driver) {
        co_return;
    }
    activeRun_ = run;
    driver->runStarts();
    for (int index = 0; index < driver->queueLength(); ++index) {
        if (run->stopped || !driver->goesOn()) {
            break;
        }
        const std::optional<QueuedSessionRef> session = driver->takeSession(index);
        if (!session) {
            continue;
        }
        bool endsRun = false;
        try {
            endsRun = co_await runSession(*driver, index, *session, run);
        } catch (const CancelledError &) {
            // Ended first, so `runLive()` no longer counts this run when the driver hears of the
            // cancellation. `runEnded()` is not called on this path.
            endRun(run);
            driver->runCancelled();
            throw;
        } catch (const std::exception &error) {
            // A failure ends only this session: `endsRun` is still false, so the loop goes on to
            // the next one.
            const QString shown = driver->sessionFailed(index, errorText(error));
            if (!shown.isEmpty() && onFailure) {
                onFailure(shown);
            }
        }
        driver->sessionEnded(index, run->stopped);
        if (endsRun) {
            break;
        }
    }
    endRun(run);
    driver->runEnded(run->stopped);
}

// Returns true when the run is to end after this session. The session is taken by value, so the
// coroutine keeps its own copy across the waits.
QCoro::Task<bool> QueueRunner::runSession(QueueRunDriver &driver, int index, QueuedSessionRef session,
                                          std::shared_ptr<Run> run) {
    driver.sessionOpening(index);
    // By its path: another session of the same name, or the file's old place, is not it.
    co_await openQueuedSession(sessions_, session.sessionPath, session.sessionName, session.daw,
                               WhenShown::keep);
    if (!driver.goesOn()) {
        co_return true;
    }
    co_await requireService(sessions_.focusZelta, "focusZelta")();
    co_await clock_.delay(kSettleWait);
    if (!driver.goesOn()) {
        co_return true;
    }
    driver.sessionOpened(index);
    // Stopped while the session opened: its work doesn't start.
    if (run->stopped) {
        co_return true;
    }
    co_return co_await driver.runSession(index);
}

} // namespace kavrin
