#pragma once

#include "base/async/errors.h"
#include "models/export/print_job.h"
#include "models/export/print_model.h"
#include "run_task.h"

#include <QCoroTask>

#include <utility>

namespace kavrin::test {

// Runs a bounce to its end and reads its result as the printing run does: the files become the
// print's, and a failure is thrown with its text.
inline void bounceInto(PrintModel &print, QCoro::Task<PrintResult> bounce) {
    const PrintResult result = runTask(std::move(bounce));
    print.paths = result.paths;
    if (result.failure) {
        throw Failure(*result.failure);
    }
}

} // namespace kavrin::test
