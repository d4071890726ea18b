#pragma once

#include "base/async/process_runner.h"
#include "fake_clock.h"

#include <QProcessEnvironment>

#include <optional>
#include <utility>

namespace kavrin::test {

// The real process runner for tests that run stand-ins without testing a limit: the limits run
// on a clock of its own that never moves, so none passes however slowly a loaded machine runs a
// child. A test of a limit hands QtProcessRunner a clock that it moves.
class StandInProcesses final : public ProcessRunner {
public:
    explicit StandInProcesses(QProcessEnvironment base = QProcessEnvironment::systemEnvironment())
        : runner_(limits_, std::move(base)) {}

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        return runner_.run(std::move(request));
    }

private:
    FakeClock limits_{FakeClock::Mode::manual};
    QtProcessRunner runner_;
};

} // namespace kavrin::test
