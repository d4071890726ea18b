// The import track list's relayout of 128 rows after "Change category" moved a quarter of them
// (the rows are kept by track and only moved), against building those 128 rows afresh. Offscreen,
// no local server: the tracks come with their peaks.

#include "bench_application.h"
#include "features/import/internal/track_edits.h"
#include "features/import/internal/wave_forms.h"
#include "state/instrument_class_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kavrin;
using bench::ensureApplication;
using namespace Qt::StringLiterals;

// A multiple of four, so the four classes get 32 rows each, and a step of four through the tracks
// picks exactly a quarter of them.
constexpr int kRows = 128;

// The state behind the list, made once and reused by every round: the classes, then 128 tracks
// spread evenly over them. The container is a member declared ahead of the context built from it,
// and both exist before the constructor body reads the providers.
struct ListRig {
    ListRig() {
        std::vector<InstrumentClass> classes;
        for (const auto &name : {u"Drums"_s, u"Bass"_s, u"Keys"_s, u"Vocals"_s}) {
            classes.push_back(InstrumentClass({.color = 0xFF808080, .id = name.toLower(), .name = name}));
        }
        container.read(instrumentProvider)->setInstrumentClasses(classes);
        container.read(importStateFlowProvider)->setConvertingToMono(false);
        const auto store = container.read(instrumentNotifierProvider);
        std::vector<double> peaks(1000);
        // A ramp that repeats every 50 values, from 0 to 0.98, so all rows carry the same 1000
        // peaks and every run draws the same data.
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            peaks[i] = double(i % 50) / 50.0;
        }
        for (int i = 0; i < kRows; ++i) {
            auto track = Instrument::create({.color = 0xFFAA3030,
                                             .file = ExtendedFile::fromPath(u"/stems/Stem %1.wav"_s.arg(i)),
                                             .info = Json{{"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24}},
                                             .name = u"Stem %1"_s.arg(i),
                                             .oldName = u"Stem %1.wav"_s.arg(i),
                                             .type = classes[std::size_t(i % 4)].getName().toLower()});
            track->processed = true;
            track->samples = WavePeaks(peaks);
            track->nameText = track->name;
            store->tracks.push_back(track);
        }
    }

    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
};

void BM_RelayoutOf128RowsAfterChangeCategory(benchmark::State &state) {
    ensureApplication();
    ListRig rig;
    const auto store = rig.container.read(instrumentNotifierProvider);
    const auto classes = rig.container.read(instrumentProvider)->instruments;
    double buildSeconds = 0;
    double relayoutSeconds = 0;
    int iterations = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The list is built anew each round while the store lives on, so the build time covers the
        // constructor and the resize, and is read before any track is selected.
        auto list = std::make_unique<WaveForms>(rig.context);
        list->resize(1200, 800);
        const double built = double(timer.nsecsElapsed()) / 1e9;

        // A quarter of the rows go to the next class; the list lays out on its next turn.
        for (int i = 0; i < kRows; i += 4) {
            store->tracks[std::size_t(i)]->setIsSelected(true);
        }
        changeCategory(*store, store->tracks[0], classes[std::size_t(iterations % 4)], classes);
        // The count is taken after the change and before events run, so the first pass to finish
        // ends the wait. This relies on the layout being queued: a pass run inside changeCategory
        // would already be counted, and the loop has no timeout. Restarting the timer here also
        // leaves the cost of the change itself out of the figure.
        const int before = list->layoutPasses();
        timer.restart();
        while (list->layoutPasses() == before) {
            QCoreApplication::processEvents();
        }
        const double relayout = double(timer.nsecsElapsed()) / 1e9;
        // With manual time only this value counts for the benchmark, so the build and the list's
        // destruction below stay out of it.
        state.SetIterationTime(relayout);
        buildSeconds += built;
        relayoutSeconds += relayout;
        ++iterations;
        store->changes.clear();
        list.reset();
    }
    state.counters["build_ms"] = buildSeconds * 1000 / iterations;
    state.counters["relayout_ms"] = relayoutSeconds * 1000 / iterations;
    // Below 1: a relayout costs less than building the rows.
    state.counters["relayout_vs_build"] = relayoutSeconds / buildSeconds;
}

} // namespace

BENCHMARK(BM_RelayoutOf128RowsAfterChangeCategory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
