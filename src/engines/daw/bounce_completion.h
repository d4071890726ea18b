#pragma once

#include "base/async/cancellation.h"
#include "base/async/clock.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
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

// The summed size in bytes of the plain files directly in `directory` whose names begin with
// `prefix` (case-sensitive); 0 when the folder is missing or can't be listed.
qint64 matchingBounceSize(const QString &directory, const QString &prefix);

} // namespace kavrin
