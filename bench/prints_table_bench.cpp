// A name keystroke in the prints table of 100 prints (20 favourites, 64 tracks each): the name is
// stored, the favourites are rewritten and the table updates, against encoding the 20 favourites
// alone. Offscreen; the table is shown so its repaints are real, and they are counted per row.

#include "core/daw/protools_data_ops/export_settings_local.h"
#include "core/models/export/export_category.h"
#include "core/models/export/export_data_model.h"
#include "core/models/export/print_model.h"
#include "features/export/prints_table.h"
#include "shared/shell/app_context.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>

namespace {

using namespace kavrin;
using namespace Qt::StringLiterals;

constexpr int kPrints = 100;
constexpr int kFavorites = 20;
constexpr int kTracks = 64;

void ensureApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "prints_table_bench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Counts the print rows that receive a paint event while it is installed.
class RowPaints : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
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
        QCoreApplication::processEvents();
    }

    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    std::unique_ptr<PrintsTable> table;
};

double encodeSeconds(const ExportDataModel &model, int rounds) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        benchmark::DoNotOptimize(favoritePrintsText(model));
    }
    return double(timer.nsecsElapsed()) / 1e9 / rounds;
}

void BM_NameKeystrokeAgainstEncodingTheFavourites(benchmark::State &state) {
    ensureApplication();
    TableRig rig;
    const auto model = rig.container.read(exportProvider);
    // A custom print in the middle: its keystroke still rewrites every favourite.
    const auto print = model->prints()[51];
    auto *edit = rig.table->rowOf(*print)->findChild<QLineEdit *>(u"name"_s);
    edit->setFocus();
    QCoreApplication::processEvents();

    RowPaints paints;
    qApp->installEventFilter(&paints);
    const int rebuildsBefore = rig.table->rebuilds();
    double keystrokeSeconds = 0;
    int keystrokes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(edit, Qt::Key(Qt::Key_A + keystrokes % 26));
        // The repaint of what changed.
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        keystrokeSeconds += seconds;
        ++keystrokes;
    }
    qApp->removeEventFilter(&paints);
    const double perKeystroke = keystrokeSeconds / keystrokes;
    const double perEncoding = encodeSeconds(*model, 20);
    state.counters["keystroke_ms"] = perKeystroke * 1000;
    state.counters["encode_favourites_ms"] = perEncoding * 1000;
    // At most 2: a keystroke costs little beyond the favourites' text.
    state.counters["keystroke_vs_encode"] = perKeystroke / perEncoding;
    // 1: only the edited row repainted; 0 rebuilds of the table.
    state.counters["rows_repainted"] = double(paints.rows.size());
    state.counters["table_rebuilds"] = double(rig.table->rebuilds() - rebuildsBefore);
    if (print->name.size() != keystrokes + QStringLiteral("Print 51").size()) {
        state.SkipWithError("the keystrokes did not reach the name");
    }
}

} // namespace

BENCHMARK(BM_NameKeystrokeAgainstEncodingTheFavourites)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

BENCHMARK_MAIN();
