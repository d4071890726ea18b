#pragma once

#include "base/async/cancellation.h"
#include "base/async/clock.h"
#include "models/export/print_job.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace kavrin {

inline constexpr std::chrono::milliseconds bounceStableDefaultTimeout = std::chrono::seconds(8);
inline constexpr std::chrono::milliseconds bounceStablePollInterval{300};

// Waits until the files of one bounce (names beginning with `prefix` in `directory`) have stopped
// growing: true at the third positive reading of the same summed size in a row, false once the
// time-out's readings (one per 300 ms, rounded up) are used up, or at the first reading after any
// of `stopWhen` is cancelled (the bounce can no longer finish). Never throws.
QCoro::Task<bool> waitForBounceFileStable(QString directory, QString prefix, Clock &clock,
                                          std::chrono::milliseconds timeout = bounceStableDefaultTimeout,
                                          std::vector<CancellationToken> stopWhen = {});

// A print's bounce as its result: `bounce` adds each file it writes to the list it is given, and a
// failure that ends it becomes the result's, the files written before it kept. Only CancelledError
// goes on. `bounce` is held until the print ends, with whatever it captured.
QCoro::Task<PrintResult> printResultOf(std::function<QCoro::Task<>(std::vector<QString> &paths)> bounce);

// The summed size in bytes of the plain files directly in `directory` whose names begin with
// `prefix` (case-sensitive); 0 when the folder is missing or can't be listed.
qint64 matchingBounceSize(const QString &directory, const QString &prefix);

} // namespace kavrin
