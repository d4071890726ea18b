/*
 * Measures what a log line costs: stamping and writing it to a log under a temporary folder, and
 * stripping the format off again.
 */
#include "base/async/clock.h"
#include "base/utils/file_logger.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace Qt::StringLiterals;

// Every printed line is one synchronous append on the UI thread; this is its cost.
void BM_WriteStampedLine(benchmark::State &state) {
    // Declared before the logger, so the folder is removed only after the logger is destroyed.
    QTemporaryDir home;
    kavrin::FileLogger logger(home.path(), kavrin::systemClock());
    logger.init();
    for (auto _ : state) {
        // The clock read and formatting are timed together with the write.
        logger.write(kavrin::FileLogger::format(u"Export mix response: {}"_s, kavrin::LogLevel::debug,
                                                kavrin::systemClock().now()));
    }
}
BENCHMARK(BM_WriteStampedLine);

void BM_StripFormat(benchmark::State &state) {
    // Built once outside the loop, so only the stripping is timed.
    const QString line = kavrin::FileLogger::format(u"Server is running"_s, kavrin::LogLevel::info,
                                                    QDateTime::currentDateTime());
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavrin::FileLogger::stripFormat(line));
    }
}
BENCHMARK(BM_StripFormat);

} // namespace
