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
        utility->daw = u"protools"_s;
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

// Each round recolours and sorts, then sorts alone, so both see the same load; the ratio is the
// first's time over the second's.
void BM_RecolourAndSortAgainstSortAlone(benchmark::State &state) {
    ConfirmRig rig;
    double confirmSeconds = 0;
    double sortSeconds = 0;
    for (auto _ : state) {
        rig.settings->tracks = rig.shuffled;
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(recolorTracks(*rig.settings, *rig.classes, *rig.utility));
        rig.settings->sortInstrumentByInstrumentTypes(rig.order);
        benchmark::DoNotOptimize(rig.settings->tracks.data());
        const double confirm = secondsSince(start);
        rig.settings->tracks = rig.shuffled;
        start = std::chrono::steady_clock::now();
        rig.settings->sortInstrumentByInstrumentTypes(rig.order);
        benchmark::DoNotOptimize(rig.settings->tracks.data());
        sortSeconds += secondsSince(start);
        confirmSeconds += confirm;
        state.SetIterationTime(confirm);
    }
    const double rounds = double(state.iterations());
    state.counters["recolour_and_sort_ms"] = confirmSeconds * 1000 / rounds;
    state.counters["sort_alone_ms"] = sortSeconds * 1000 / rounds;
    state.counters["ratio"] = confirmSeconds / sortSeconds;
    state.counters["classes"] = double(rig.classes->instruments.size());
    state.counters["types"] = double(rig.order.size());
}
BENCHMARK(BM_RecolourAndSortAgainstSortAlone)->Unit(benchmark::kMillisecond)->UseManualTime();

// Confirm's fourteen preference writes into a settings file: each judged on its own (a fresh
// settings object per write, the file checked first), against one object kept for all, in turn.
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
    double judgedSeconds = 0;
    double plainSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        auto start = std::chrono::steady_clock::now();
        for (const QString &key : kConfirmKeys) {
            preferences.setValue(key, round);
        }
        const double judged = secondsSince(start);
        start = std::chrono::steady_clock::now();
        for (const QString &key : kConfirmKeys) {
            settings.setValue(key, round);
            settings.sync();
        }
        plainSeconds += secondsSince(start);
        judgedSeconds += judged;
        state.SetIterationTime(judged);
    }
    const double rounds = double(state.iterations());
    state.counters["each_judged_ms"] = judgedSeconds * 1000 / rounds;
    state.counters["one_object_ms"] = plainSeconds * 1000 / rounds;
    state.counters["ratio"] = judgedSeconds / plainSeconds;
}
BENCHMARK(BM_ConfirmWritesEachJudgedAgainstOneObject)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
