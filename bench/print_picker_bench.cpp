// The print dialog opened on a 1,000-track session with 8 routed categories, shown and painted,
// plus one search keystroke, against building, showing and painting a plain QListView of the same
// 1,000 names in the window the dialog opens over. Offscreen; the two are timed in turn so both
// see the same load.

#include "bench_application.h"
#include "features/export/internal/add_or_edit_print_dialog.h"
#include "features/export/internal/print_picker.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace kavrin;
using bench::ensureApplication;
using bench::threadCpuSeconds;
using namespace Qt::StringLiterals;

constexpr int kTracks = 1000;
constexpr int kCategories = 8;

// Counts the paints of the widget it watches.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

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

// Opens the dialog the way the navigator does and types one character into the track search; the
// list the keystroke refilters is painted at once, as the next frame would paint it.
struct DialogRound {
    double seconds = 0;
    double cpuSeconds = 0;
    // Its three frames: the dialog built, opened and painted, the keystroke's refilter and repaint.
    double buildSeconds = 0;
    double openSeconds = 0;
    double keystrokeSeconds = 0;
    bool paintedOnOpening = false;
    int rowsAfterKeystroke = 0;
};

DialogRound openDialogAndType(PickerRig &rig) {
    const auto print = rig.newPrint();
    PaintCounter listPaints;
    DialogRound round;
    QElapsedTimer timer;
    const double cpuStart = threadCpuSeconds();
    timer.start();
    auto *dialog = new AddOrEditPrintDialog(rig.context, std::nullopt, print, &rig.window);
    QListView *list = dialog->picker()->trackList();
    list->viewport()->installEventFilter(&listPaints);
    round.buildSeconds = double(timer.nsecsElapsed()) / 1e9;
    dialog->open();
    QCoreApplication::processEvents();
    round.openSeconds = double(timer.nsecsElapsed()) / 1e9 - round.buildSeconds;
    round.paintedOnOpening = listPaints.count > 0;
    const int paintsBeforeKeystroke = listPaints.count;
    QTest::keyClick(dialog->findChild<QLineEdit *>(u"searchTracks"_s), Qt::Key_7);
    QCoreApplication::processEvents();
    if (listPaints.count == paintsBeforeKeystroke) {
        list->viewport()->repaint();
    }
    round.seconds = double(timer.nsecsElapsed()) / 1e9;
    round.cpuSeconds = threadCpuSeconds() - cpuStart;
    round.keystrokeSeconds = round.seconds - round.buildSeconds - round.openSeconds;
    round.rowsAfterKeystroke = list->model()->rowCount();
    list->viewport()->removeEventFilter(&listPaints);
    delete dialog;
    QCoreApplication::processEvents();
    return round;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct PlainRound {
    double seconds = 0;
    double cpuSeconds = 0;
};

PlainRound buildPlainList(PickerRig &rig) {
    QElapsedTimer timer;
    const double cpuStart = threadCpuSeconds();
    timer.start();
    auto *plain = new QListView;
    auto *names = new QStringListModel(rig.names, plain);
    plain->setUniformItemSizes(true);
    plain->setModel(names);
    rig.show(plain);
    const PlainRound round{double(timer.nsecsElapsed()) / 1e9, threadCpuSeconds() - cpuStart};
    delete plain;
    // The window's relayout after the list left it is this round's, not the next dialog's.
    QCoreApplication::processEvents();
    return round;
}

void BM_PrintDialogWithKeystrokeAgainstPlainList(benchmark::State &state) {
    ensureApplication();
    PickerRig rig;
    // One untimed round of each first: fonts, glyphs and drawn shapes are made on first use.
    openDialogAndType(rig);
    buildPlainList(rig);
    std::vector<double> dialogRounds;
    std::vector<double> plainRounds;
    std::vector<double> dialogCpuRounds;
    std::vector<double> plainCpuRounds;
    double dialogSeconds = 0;
    double buildSeconds = 0;
    double openSeconds = 0;
    double keystrokeSeconds = 0;
    double plainSeconds = 0;
    double dialogCpuSeconds = 0;
    double plainCpuSeconds = 0;
    int rounds = 0;
    DialogRound last;
    bool paintedOnOpening = true;
    for (auto _ : state) {
        last = openDialogAndType(rig);
        state.SetIterationTime(last.seconds);
        dialogSeconds += last.seconds;
        buildSeconds += last.buildSeconds;
        openSeconds += last.openSeconds;
        keystrokeSeconds += last.keystrokeSeconds;
        paintedOnOpening = paintedOnOpening && last.paintedOnOpening;
        dialogCpuSeconds += last.cpuSeconds;
        const PlainRound plain = buildPlainList(rig);
        plainSeconds += plain.seconds;
        plainCpuSeconds += plain.cpuSeconds;
        dialogRounds.push_back(last.seconds);
        plainRounds.push_back(plain.seconds);
        dialogCpuRounds.push_back(last.cpuSeconds);
        plainCpuRounds.push_back(plain.cpuSeconds);
        ++rounds;
    }
    state.counters["dialog_ms"] = dialogSeconds * 1000 / rounds;
    state.counters["build_ms"] = buildSeconds * 1000 / rounds;
    state.counters["open_ms"] = openSeconds * 1000 / rounds;
    state.counters["keystroke_ms"] = keystrokeSeconds * 1000 / rounds;
    state.counters["plain_list_ms"] = plainSeconds * 1000 / rounds;
    // The dialog against its plain baseline, both timed in this run: the median round of each, at
    // most 1.5. A sum lets one round carry the ratio: a round that waited for a core on a busy
    // machine, or the dialog's first timed round, whose new window takes its memory fresh from the
    // system once the warm-up window has given the allocator that size (several milliseconds of
    // page traps, once per run of the app).
    state.counters["ratio"] = median(dialogRounds) / median(plainRounds);
    // The sums' ratio, as this bench gave it before.
    state.counters["mean_ratio"] = dialogSeconds / plainSeconds;
    // The medians on the UI thread's CPU time, which the machine's load stretches far less.
    state.counters["cpu_ratio"] = median(dialogCpuRounds) / median(plainCpuRounds);
    state.counters["mean_cpu_ratio"] = dialogCpuSeconds / plainCpuSeconds;
    state.counters["dialog_median_ms"] = median(dialogRounds) * 1000;
    state.counters["plain_median_ms"] = median(plainRounds) * 1000;
    // "7" matches 1 + 10 + 100 + 160 names among "Track 0".."Track 999": 271.
    state.counters["rows_after_keystroke"] = last.rowsAfterKeystroke;
    if (!paintedOnOpening) {
        state.SkipWithError("the dialog's list was not painted on opening");
    } else if (last.rowsAfterKeystroke != 271) {
        state.SkipWithError("the keystroke did not filter the list");
    }
}

} // namespace

BENCHMARK(BM_PrintDialogWithKeystrokeAgainstPlainList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

BENCHMARK_MAIN();
