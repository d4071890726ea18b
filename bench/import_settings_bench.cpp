// The tracks' part of the settings page's Confirm: recolouring 2,000 tracks by the 15 template
// classes and sorting them by the classes' type order, against that sort alone; and its
// preference writes into a settings file, against one settings object kept for all. Each prints
// its "ratio" to its baseline, both timed in the same run.

#include "engines/daw/protools_data_ops/import_settings_ops.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

namespace {

using namespace kavrin;
using namespace Qt::StringLiterals;

constexpr int kTracks = 2000;

struct ConfirmRig {
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<InstrumentNotifier> settings = providers.read(instrumentNotifierProvider);
    std::shared_ptr<InstrumentClassNotifier> classes = providers.read(instrumentProvider);
    std::shared_ptr<UtilityStates> utility = providers.read(utilityStatesProvider);
    InstrumentNotifier::Tracks shuffled;
    std::vector<InstrumentType> order;

    ConfirmRig() {
        classes->addTemplateInstruments();
        utility->daw = RunningDaw::proTools;
        order = instrumentTypeOrder(classes->instruments);
        // Every type of every class in turn, in mixed case, and one track in ten of no class.
        for (int i = 0; i < kTracks; ++i) {
            auto track = Instrument::create({.color = 0xFF808080, .name = u"Stem %1"_s.arg(i)});
            track->nameText = track->name;
            track->instrumentType = i % 10 == 0 ? u"unknown"_s : order[std::size_t(i) % order.size()].id.toUpper();
            shuffled.push_back(std::move(track));
        }
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `path`, then `baseline`, in each round, so both see the same load; prints their mean times
// under the names given and the "ratio" of the first's to the second's.
template <typename Path, typename Baseline>
void timeAgainstBaseline(benchmark::State &state, const std::string &pathName, const std::string &baselineName,
                         Path path, Baseline baseline) {
    double pathSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        path();
        const double took = secondsSince(start);
        start = std::chrono::steady_clock::now();
        baseline();
        baselineSeconds += secondsSince(start);
        pathSeconds += took;
        state.SetIterationTime(took);
    }
    const double rounds = double(state.iterations());
    state.counters[pathName] = pathSeconds * 1000 / rounds;
    state.counters[baselineName] = baselineSeconds * 1000 / rounds;
    state.counters["ratio"] = pathSeconds / baselineSeconds;
}

void BM_RecolourAndSortAgainstSortAlone(benchmark::State &state) {
    ConfirmRig rig;
    timeAgainstBaseline(
        state, "recolour_and_sort_ms", "sort_alone_ms",
        [&rig] {
            rig.settings->tracks = rig.shuffled;
            benchmark::DoNotOptimize(recolorTracks(*rig.settings, *rig.classes, *rig.utility));
            rig.settings->sortInstrumentByInstrumentTypes(rig.order);
            benchmark::DoNotOptimize(rig.settings->tracks.data());
        },
        [&rig] {
            rig.settings->tracks = rig.shuffled;
            rig.settings->sortInstrumentByInstrumentTypes(rig.order);
            benchmark::DoNotOptimize(rig.settings->tracks.data());
        });
    state.counters["classes"] = double(rig.classes->instruments.size());
    state.counters["types"] = double(rig.order.size());
}
BENCHMARK(BM_RecolourAndSortAgainstSortAlone)->Unit(benchmark::kMillisecond)->UseManualTime();

// Confirm's fourteen preference writes into a settings file: each judged on its own (a fresh
// settings object per write, the file checked first), against one object kept for all.
const QStringList kConfirmKeys = {u"classesConfigTest1"_s, u"isStripSilenceActive"_s, u"isPreferencesSetTest"_s,
                                  u"isStereoMonoActive"_s, u"renamingStyle"_s, u"importSettings"_s,
                                  u"importSettingsLogic"_s, u"clipRenameSettings"_s, u"clipRenameSettingsLogic"_s,
                                  u"trackRenameSettings"_s, u"colorCodeSettings"_s, u"colorCodeSettingsLogic"_s,
                                  u"trackHeight"_s, u"presetName"_s};

void BM_ConfirmWritesEachJudgedAgainstOneObject(benchmark::State &state) {
    QTemporaryDir judgedFolder;
    SettingsPreferences preferences(judgedFolder.filePath(u"settings.ini"_s));
    QTemporaryDir plainFolder;
    QSettings settings(plainFolder.filePath(u"settings.ini"_s), QSettings::IniFormat);
    int round = 0;
    timeAgainstBaseline(
        state, "each_judged_ms", "one_object_ms",
        [&] {
            ++round;
            for (const QString &key : kConfirmKeys) {
                preferences.setValue(key, round);
            }
        },
        [&] {
            for (const QString &key : kConfirmKeys) {
                settings.setValue(key, round);
                settings.sync();
            }
        });
}
BENCHMARK(BM_ConfirmWritesEachJudgedAgainstOneObject)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
