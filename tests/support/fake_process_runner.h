#pragma once

#include "base/async/cancellation.h"
#include "base/async/one_shot.h"
#include "base/async/process_runner.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kavrin::test {

// Answers process runs by the first matching rule and records every call. A call no rule matches
// fails, so an unexpected command shows up as a test failure.
class FakeProcessRunner final : public ProcessRunner {
public:
    struct Rule {
        QString program;
        // Matches when empty; otherwise the arguments must be equal, or contain `argsContain`.
        std::optional<QStringList> args;
        QString argsContain;
        ProcessResult result;
        // The run outlives its limit: Kill yields nothing, StopWaiting fails with a TimeoutError.
        bool outlivesLimit = false;
        // Fails to start with this text instead of running.
        std::optional<QString> startFailure;
        // Never answers, as a hung child with no limit of the runner's own would; the run ends
        // with CancelledError only when the runner goes, so that no waiting frame outlives it.
        bool hangs = false;
        // Answers only once the test sets it (a copy shares its state), so the test can act
        // while the run waits.
        std::optional<OneShot<void>> heldUntil;
        // Answers this many matching calls, then retires (as ptsl-sim's "times"); none: all.
        std::optional<int> times;
        int used = 0;
    };

    FakeProcessRunner() = default;
    FakeProcessRunner(const FakeProcessRunner &) = delete;
    FakeProcessRunner &operator=(const FakeProcessRunner &) = delete;
    ~FakeProcessRunner() override { gone_.cancel(); }

    Rule &on(const QString &program, std::optional<QStringList> args = std::nullopt);
    Rule &onContaining(const QString &program, const QString &argsContain);

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override;

    const std::vector<ProcessRequest> &calls() const { return calls_; }

private:
    Rule *match(const ProcessRequest &request);

    std::vector<Rule> rules_;
    std::vector<ProcessRequest> calls_;
    CancellationSource gone_;
};

} // namespace kavrin::test
