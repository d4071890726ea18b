/*
 * Times three name helpers on fixed inputs; the main input of each is built before the loop, so
 * its construction stays out of the figures, and DoNotOptimize keeps the unused results from being
 * dropped.
 */
#include "base/utils/name_utils.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Qt::StringLiterals;

void BM_JoinNameParts(benchmark::State &state) {
    // One call meets an absent part, leading underscores, and the same words with and without an
    // underscore.
    const std::vector<std::optional<QString>> parts{u"My Session"_s, u"_Drums Bus_"_s, std::nullopt,
                                                    u"Drums Bus"_s, u"48k_24b"_s, u"_L"_s};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavrin::joinNameParts(parts));
    }
}
BENCHMARK(BM_JoinNameParts);

void BM_ClampLongBounceName(benchmark::State &state) {
    // Each é is one UTF-16 unit but two UTF-8 bytes: 402 units with the suffix, 802 bytes encoded.
    const QString name = QString(400, u'é') + u"_L"_s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavrin::clampBounceName(name, u"_L"_s));
    }
}
BENCHMARK(BM_ClampLongBounceName);

void BM_FormatTrackName(benchmark::State &state) {
    const QString name = u"lead vocal double take 3_l"_s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavrin::formatTrackName(name, u"1"_s));
    }
}
BENCHMARK(BM_FormatTrackName);

} // namespace
