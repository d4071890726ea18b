#pragma once

#include "base/async/one_shot.h"
#include "engines/daw/daw_detection.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kavrin {

class SessionInfoNotifier;

// The decision of one Pro Tools poll. An absent field leaves the store's value as it is.
struct ProToolsPollResult {
    int missCount = 0;
    std::optional<QString> sessionName;
    std::optional<QString> sessionPath;
    std::optional<QString> sessionPathForCheck;
    std::optional<int> sampleRate;
    std::optional<int> bitDepth;
    bool pathChanged = false;

    bool operator==(const ProToolsPollResult &) const = default;
};

// Pure: reads no DAW and no store.
ProToolsPollResult evaluateProToolsPoll(bool isBatchRecalling, int missCount, const QString &sessionPathForCheck,
                                        bool running, const ProToolsSessionInfo &sessionInfo);

// Writes a result into the store, each change notifying on its own.
void applyProToolsPollResult(SessionInfoNotifier &sessionInfo, const ProToolsPollResult &result);

// The session poll: one endless loop per run, 5 s between passes, over the app's stores (the
// container of the run, not a screen's). The first call of perpetualCheckProtools starts it and
// later calls return at once. Its info and warning lines go to the logger "PerpetualCheckProtools".
class SessionPoll : public std::enable_shared_from_this<SessionPoll> {
    struct Made {
        explicit Made() = default;
    };

public:
    static constexpr std::chrono::seconds passInterval{5};

    static std::shared_ptr<SessionPoll> create(ProviderContainer &providers);
    SessionPoll(Made, ProviderContainer &providers);
    ~SessionPoll();

    // Runs the loop; ends when the poll or the container of its stores goes, when a pass's wait
    // is called off, or at the pause after `stop` was. A second call returns at once.
    QCoro::Task<> perpetualCheckProtools(CancellationToken stop = {});
    // One pass; failures are caught and logged. A called-off wait, or the container gone while one
    // ran, ends it with CancelledError before anything more is written.
    QCoro::Task<> runPass();

    int missCount() const { return missCount_; }

private:
    QCoro::Task<> pass();
    QCoro::Task<> logicPass(const DawServices &services);
    QCoro::Task<> proToolsPass(const DawServices &services);
    QCoro::Task<> allPass(const DawServices &services);
    void applyNotRunning();
    void showLogicEnglishDialogOnce(const DawServices &services);
    template<typename T>
    QCoro::Task<T> whileContainerLives(QCoro::Task<T> step) const;

    ProviderContainer &providers_;
    // Expires with the container: no pass reads it after a wait it outlived.
    std::weak_ptr<const void> containerAlive_;
    bool started_ = false;
    int missCount_ = 0;
    bool englishDialogShown_ = false;
    // The wait before the next pass; the destructor fails it, so the loop ends there.
    OneShot<void> nextPass_;
};

// The run's one poll, made on first read.
extern const Provider<SessionPoll> sessionPollProvider;

// Starts the container's poll without waiting (what AppContext::perpetualCheckProtools does); it
// ends with the app's detached work.
void startSessionPoll(ProviderContainer &providers);

} // namespace kavrin
