// A name keystroke in the prints table of 100 prints (20 favourites, 64 tracks each): the name is
// stored, the favourites are rewritten and the table updates, against encoding the 20 favourites
// alone. Offscreen; the table is shown so its repaints are real, and they are counted per row.

#include "bench_application.h"
#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "features/export/internal/prints_table.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>

namespace {

using namespace kavrin;
using bench::ensureApplication;
using namespace Qt::StringLiterals;

constexpr int kPrints = 100;
constexpr int kFavorites = 20;
constexpr int kTracks = 64;

// Counts the print rows that receive a paint event while it is installed.
class RowPaints : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            ++paints;
            for (auto *widget = static_cast<QWidget *>(watched); widget != nullptr; widget = widget->parentWidget()) {
                if (widget->objectName() == u"printRow"_s) {
                    rows.insert(widget);
                    break;
                }
            }
        }
        return false;
    }
    std::set<QWidget *> rows;
    int paints = 0;
};

struct TableRig {
    TableRig() {
        const auto model = container.read(exportProvider);
        for (int p = 0; p < kPrints; ++p) {
            std::vector<TrackModel> tracks;
            for (int t = 0; t < kTracks; ++t) {
                tracks.emplace_back(TrackModel::Args{.color = 0xFF336699,
                                                     .input = u"Bus %1"_s.arg(t % 8),
                                                     .name = u"Track %1"_s.arg(t),
                                                     .output = u"Out 1-2"_s,
                                                     .selected = t % 2 == 0});
            }
            auto categories = std::make_shared<ExportCategoryList>();
            categories->push_back(ExportCategory::create({.categoryName = u"Drums"_s, .id = u"drums"_s, .selected = true}));
            model->addPrint(PrintModel::create({.index = p,
                                                .name = u"Print %1"_s.arg(p),
                                                .tracks = std::move(tracks),
                                                .categories = categories,
                                                .favorite = p % (kPrints / kFavorites) == 0}));
        }
        table = std::make_unique<PrintsTable>(context);
        table->resize(1200, 900);
        table->show();
        if (!QTest::qWaitForWindowExposed(table.get())) {
            qFatal("the table was not exposed");
        }
        QCoreApplication::processEvents();
    }

    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    std::unique_ptr<PrintsTable> table;
};

void BM_NameKeystrokeAgainstEncodingTheFavourites(benchmark::State &state) {
    ensureApplication();
    TableRig rig;
    const auto model = rig.container.read(exportProvider);
    // The second favourite: its row is in view, so its repaint is real.
    const auto print = model->prints()[5];
    auto *edit = rig.table->rowOf(*print)->findChild<QLineEdit *>(u"name"_s);
    edit->setFocus();
    QCoreApplication::processEvents();

    RowPaints paints;
    for (const auto &each : model->prints()) {
        QWidget *row = rig.table->rowOf(*each);
        row->installEventFilter(&paints);
        for (QWidget *child : row->findChildren<QWidget *>()) {
            child->installEventFilter(&paints);
        }
    }
    const int rebuildsBefore = rig.table->rebuilds();
    double keystrokeSeconds = 0;
    double encodeSeconds = 0;
    int keystrokes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(edit, Qt::Key(Qt::Key_A + keystrokes % 26));
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        keystrokeSeconds += seconds;
        ++keystrokes;
        // The favourites' text alone, measured beside each keystroke so both see the same load.
        timer.restart();
        benchmark::DoNotOptimize(favoritePrintsText(*model));
        encodeSeconds += double(timer.nsecsElapsed()) / 1e9;
    }
    // The platform repaints on its next frame; which rows it repainted is what counts here.
    QTest::qWait(100);
    state.counters["keystroke_ms"] = keystrokeSeconds * 1000 / keystrokes;
    state.counters["encode_favourites_ms"] = encodeSeconds * 1000 / keystrokes;
    // At most 2: a keystroke costs little beyond the favourites' text.
    state.counters["keystroke_vs_encode"] = keystrokeSeconds / encodeSeconds;
    // 1: only the edited row repainted; no rebuild of the table.
    state.counters["rows_repainted"] = double(paints.rows.size());
    state.counters["paint_events"] = double(paints.paints);
    state.counters["table_rebuilds"] = double(rig.table->rebuilds() - rebuildsBefore);
    if (print->name.size() != keystrokes + QStringLiteral("Print 5").size()) {
        state.SkipWithError("the keystrokes did not reach the name");
    }
}

} // namespace

BENCHMARK(BM_NameKeystrokeAgainstEncodingTheFavourites)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

BENCHMARK_MAIN();
