/*
 * Tells when a bounce has finished writing and turns a bounce's outcome into a result. The wait
 * polls the summed size of the files that share a prefix until it stops changing; the wrapper runs
 * a bounce and records its failure as text.
 */
#include "engines/daw/bounce_completion.h"

#include "base/async/errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kavrin {

// Sums direct children only, hidden ones included, so a bounce split over several files counts as
// one size. A missing folder gives 0, the same as nothing written yet.
qint64 matchingBounceSize(const QString &directory, const QString &prefix) {
    const QDir folder(directory);
    if (directory.isEmpty() || !folder.exists()) {
        return 0;
    }
    qint64 total = 0;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(prefix, Qt::CaseSensitive)) {
            const qint64 size = entry.size();
            if (size > 0) {
                total += size;
            }
        }
    }
    return total;
}

QCoro::Task<bool> waitForBounceFileStable(QString directory, QString prefix, Clock &clock,
                                          std::chrono::milliseconds timeout,
                                          std::vector<CancellationToken> stopWhen) {
    const qint64 period = bounceStablePollInterval.count();
    // Rounds up, so a timeout of two and a half periods gives 3 readings. Time spent reading sizes
    // isn't counted.
    const qint64 readings = timeout.count() <= 0 ? 0 : (timeout.count() + period - 1) / period;
    // No real size is -1, so the first reading never counts as equal.
    qint64 previous = -1;
    int equalReadings = 0;
    for (qint64 reading = 0; reading < readings; ++reading) {
        if (std::any_of(stopWhen.begin(), stopWhen.end(),
                        [](const CancellationToken &token) { return token.isCancellationRequested(); })) {
            co_return false;
        }
        const qint64 size = matchingBounceSize(directory, prefix);
        if (size > 0 && size == previous) {
            // Two matches mean three equal readings: 10, 10, 10 succeeds on the third, while 10,
            // 10, 12 starts over. Fewer than three readings can't succeed.
            if (++equalReadings >= 2) {
                co_return true;
            }
        } else {
            equalReadings = 0;
        }
        co_await clock.delay(bounceStablePollInterval);
        previous = size;
    }
    co_return false;
}

QCoro::Task<PrintResult> printResultOf(std::function<QCoro::Task<>(std::vector<QString> &paths)> bounce) {
    PrintResult result;
    try {
        // The bounce fills the result's own list, so paths added before a failure are still
        // returned beside its text.
        co_await bounce(result.paths);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        result.failure = errorText(std::current_exception());
    }
    co_return result;
}

} // namespace kavrin
