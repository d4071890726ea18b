// The print dialog's track and category picker built on a 1,000-track session with 8 routed
// categories, shown, plus one search keystroke, against building and showing a plain QListView of
// the same 1,000 names. Offscreen; both are laid out and painted in the same shown window, and the
// two are timed in turn so both see the same load.

#include "bench_application.h"
#include "core/models/export/export_category.h"
#include "core/models/export/export_data_model.h"
#include "core/models/export/print_model.h"
#include "features/export/print_picker.h"
#include "shared/shell/app_context.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kavrin;
using bench::ensureApplication;
using namespace Qt::StringLiterals;

constexpr int kTracks = 1000;
constexpr int kCategories = 8;

struct PickerRig {
    PickerRig() {
        const auto model = container.read(exportProvider);
        for (int t = 0; t < kTracks; ++t) {
            model->sessionTracks.emplace_back(TrackModel::Args{.color = 0xFF336699u + quint32(t % 3),
                                                               .id = u"track-%1"_s.arg(t),
                                                               .name = u"Track %1"_s.arg(t),
                                                               .output = u"Bus %1"_s.arg(t % kCategories),
                                                               .selected = t % 2 == 0});
            names << model->sessionTracks.back().name;
        }
        auto categories = std::make_shared<ExportCategoryList>();
        std::vector<RouteOutput> outputs;
        for (int c = 0; c < kCategories; ++c) {
            const RouteOutput route{u"Bus %1"_s.arg(c), u"bus"_s};
            outputs.push_back(route);
            categories->push_back(ExportCategory::create(
                {.categoryName = u"Category %1"_s.arg(c), .id = u"c%1"_s.arg(c), .routeOutput = route}));
        }
        container.read(exportCategoriesProvider)->setAllCategories(categories);
        container.read(routeOutputProvider)->routeOutputsExport = outputs;

        window.resize(800, 760);
        new QVBoxLayout(&window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            qFatal("the window was not exposed");
        }
    }

    // A new print as the dialog prepares it: copies of the session's tracks and categories.
    std::shared_ptr<PrintModel> newPrint() {
        const auto model = container.read(exportProvider);
        std::vector<TrackModel> tracks;
        tracks.reserve(model->sessionTracks.size());
        for (const TrackModel &track : model->sessionTracks) {
            tracks.push_back(track.copyWith());
        }
        auto categories = std::make_shared<ExportCategoryList>();
        for (const auto &category : container.read(exportCategoriesProvider)->categories()) {
            categories->push_back(category->copyWith());
        }
        return PrintModel::create({.name = u"Print 1"_s, .selected = true, .tracks = std::move(tracks), .categories = categories});
    }

    // Adds the widget to the shown window and lets it lay out and paint.
    void show(QWidget *widget) {
        window.layout()->addWidget(widget);
        QCoreApplication::processEvents();
        window.repaint();
    }

    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    QWidget window;
    QStringList names;
};

void BM_PickerWithKeystrokeAgainstPlainList(benchmark::State &state) {
    ensureApplication();
    PickerRig rig;
    double pickerSeconds = 0;
    double plainSeconds = 0;
    int rounds = 0;
    int shownAfterKeystroke = 0;
    for (auto _ : state) {
        const auto print = rig.newPrint();
        QElapsedTimer timer;
        timer.start();
        auto *picker = new StickyHeadersListScreen(rig.context, print, true, [] {});
        rig.show(picker);
        QTest::keyClick(picker->findChild<QLineEdit *>(u"searchTracks"_s), Qt::Key_7);
        QCoreApplication::processEvents();
        rig.window.repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        pickerSeconds += seconds;
        shownAfterKeystroke = picker->trackList()->model()->rowCount();
        delete picker;

        timer.restart();
        auto *plain = new QListView;
        auto *names = new QStringListModel(rig.names, plain);
        plain->setUniformItemSizes(true);
        plain->setModel(names);
        rig.show(plain);
        plainSeconds += double(timer.nsecsElapsed()) / 1e9;
        delete plain;
        ++rounds;
    }
    state.counters["picker_ms"] = pickerSeconds * 1000 / rounds;
    state.counters["plain_list_ms"] = plainSeconds * 1000 / rounds;
    // At most 2.
    state.counters["picker_vs_plain"] = pickerSeconds / plainSeconds;
    // "7" matches 1 + 10 + 100 + 160 names among "Track 0".."Track 999": 271.
    state.counters["rows_after_keystroke"] = shownAfterKeystroke;
    if (shownAfterKeystroke != 271) {
        state.SkipWithError("the keystroke did not filter the list");
    }
}

} // namespace

BENCHMARK(BM_PickerWithKeystrokeAgainstPlainList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

BENCHMARK_MAIN();
