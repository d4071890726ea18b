#pragma once

#include "base/async/process_runner.h"

namespace kavrin::test {

// Counts the runs in flight, so a rig can let a screen's detached runs end before what they
// reach goes with the rig.
class CountingProcessRunner final : public ProcessRunner {
public:
    explicit CountingProcessRunner(ProcessRunner &inner) : inner_(inner) {}

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        ++inFlight_;
        // Counted down before the caller resumes, so a zero means the caller has moved on.
        struct Done {
            int &count;
            ~Done() { --count; }
        } done{inFlight_};
        co_return co_await inner_.run(std::move(request));
    }

    int inFlight() const { return inFlight_; }

private:
    ProcessRunner &inner_;
    int inFlight_ = 0;
};

} // namespace kavrin::test
