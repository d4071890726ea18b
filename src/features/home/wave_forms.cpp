#include "features/home/wave_forms.h"

#include "core/async/detached.h"
#include "core/daw/daw_services.h"
#include "core/utils/log.h"
#include "features/home/track_classification.h"
#include "features/home/track_row.h"
#include "features/home/wave_peaks_fetcher.h"
#include "shared/controls/zelta_spinner.h"
#include "shared/shell/app_context.h"
#include "shared/theme/painting.h"
#include "shared/theme/zelta_theme.h"
#include "state/providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Room under the last row, so the bar never hides one.
constexpr int kSpaceUnderRows = 90;
constexpr int kRowGap = 12;
constexpr int kBarSide = 10;
constexpr int kBarBottom = 12;
constexpr int kFirstPeakPoints = 1000;

class CheckMark : public QWidget {
public:
    explicit CheckMark(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeOf(this).colorScheme.primary, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(3.5, 10.5);
        tick.lineTo(8, 15);
        tick.lineTo(16.5, 5.5);
        painter.drawPath(tick);
    }
};

} // namespace

ImportBarStatus importBarStatus(bool isClassifying, bool isConvertingToMono, const InstrumentNotifier::Tracks &tracks,
                                std::size_t fileCount) {
    const auto count = [&](bool Instrument::*flag) {
        return std::count_if(tracks.begin(), tracks.end(), [flag](const auto &track) { return (*track).*flag; });
    };
    if (isClassifying) {
        return {true, u"Processed %1 of %2 tracks..."_s.arg(count(&Instrument::processed)).arg(fileCount)};
    }
    if (isConvertingToMono) {
        return {true, u"Processing Stereo to Mono %1 of %2"_s.arg(count(&Instrument::hasF2m)).arg(tracks.size())};
    }
    return {false, u"All %1 files have been processed"_s.arg(tracks.size())};
}

ImportBottomBar::ImportBottomBar(QWidget *parent)
    : QWidget(parent), spinner_(new ZeltaSpinner(20, 2.4, this)), check_(new CheckMark(this)), text_(new QLabel(this)) {
    setFixedHeight(kHeight);
    text_->setObjectName(u"importStatus"_s);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(20, 0, 20, 0);
    line->setSpacing(12);
    line->addWidget(spinner_, 0, Qt::AlignVCenter);
    line->addWidget(check_, 0, Qt::AlignVCenter);
    line->addWidget(text_, 1, Qt::AlignVCenter);
    setStatus({});
}

void ImportBottomBar::setStatus(const ImportBarStatus &status) {
    status_ = status;
    spinner_->setVisible(status.working);
    check_->setVisible(!status.working);
    text_->setText(status.text);
}

void ImportBottomBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const ZeltaTheme theme = themeOf(this);
    fillRoundedRect(painter, QRectF(rect()), kRadius, theme.colorScheme.surfaceContainerHigh);
}

WaveForms::WaveForms(AppContext &context, QWidget *parent)
    : QWidget(parent), context_(context), scroll_(new QScrollArea(this)), bar_(new ImportBottomBar(this)) {
    ProviderContainer *providers = &context_.providers;
    const auto relayout = [this] { requestLayout(); };
    instruments_ = providers->watch(instrumentNotifierProvider, subscriptions_, relayout);
    instrumentClasses_ = providers->watch(instrumentProvider, subscriptions_, relayout);
    files_ = providers->watch(fileProvider, subscriptions_, relayout);
    flow_ = providers->watch(importStateFlowProvider, subscriptions_, relayout);

    auto *rowsBox = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsBox);
    rowsLayout_->setContentsMargins(0, 0, 0, kSpaceUnderRows);
    rowsLayout_->setSpacing(kRowGap);
    rowsLayout_->addStretch();
    scroll_->setWidget(rowsBox);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    rowsBox->setAutoFillBackground(false);
    bar_->raise();

    const std::weak_ptr<InstrumentNotifier> listed = instruments_;
    peaks_ = WavePeaksFetcher::create({
        // Only called while the list lives, so the run's container is still there.
        .makeClient = [providers](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
            if (!providers->isCreated(dawServicesProvider)) {
                logDebug(u"No local server to fetch waveform peaks from."_s);
                return nullptr;
            }
            const auto services = providers->read(dawServicesProvider);
            return services->makeLocalServer ? services->makeLocalServer(bounds) : nullptr;
        },
        .isListed = [listed](const Instrument &track) {
            const auto store = listed.lock();
            return store && std::any_of(store->tracks.begin(), store->tracks.end(),
                                        [&](const auto &held) { return held.get() == &track; });
        },
        .changed = relayout,
        .refineLater = [flow = std::weak_ptr<ImportStateFlowNotifier>(flow_)] {
            const auto held = flow.lock();
            return held && held->isClassifying;
        },
    });

    classification_ = TrackClassification::create(context_);
    classification_->rebuild = relayout;
    startDetached(classification_->loadAll());
    layoutRows();
}

WaveForms::~WaveForms() {
    // A pass and the peak fetches may run on; from now on they reach no view.
    subscriptions_.clear();
    classification_->rebuild = nullptr;
    files_->onFilesAdded = nullptr;
    peaks_->close();
    releaseHotKeysAndPlayer();
}

TrackRow *WaveForms::rowOf(quint64 key) const {
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second;
}

QList<TrackRow *> WaveForms::rows() const {
    QList<TrackRow *> ordered;
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        if (auto *row = qobject_cast<TrackRow *>(rowsLayout_->itemAt(i)->widget())) {
            ordered << row;
        }
    }
    return ordered;
}

void WaveForms::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    scroll_->setGeometry(rect());
    bar_->setGeometry(kBarSide, height() - kBarBottom - ImportBottomBar::kHeight, std::max(0, width() - 2 * kBarSide),
                      ImportBottomBar::kHeight);
}

void WaveForms::requestLayout() {
    if (layoutQueued_) {
        return;
    }
    layoutQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { layoutRows(); }, Qt::QueuedConnection);
}

void WaveForms::layoutRows() {
    layoutQueued_ = false;
    ++layoutPasses_;
    // Files added later are classified too, whoever set the callback last.
    const std::weak_ptr<TrackClassification> pass = classification_;
    files_->onFilesAdded = [pass] {
        if (const auto classification = pass.lock()) {
            startDetached(classification->loadAll());
        }
    };

    const auto &tracks = instruments_->tracks;
    std::unordered_map<quint64, TrackRow *> kept;
    for (int i = 0; i < int(tracks.size()); ++i) {
        const auto &track = tracks[std::size_t(i)];
        TrackRow *row = nullptr;
        if (const auto found = rows_.find(track->key); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
        } else {
            row = new TrackRow;
        }
        kept.emplace(track->key, row);
        // Moved, never made again: a row keeps its widgets and state through a re-sort.
        if (rowsLayout_->indexOf(row) != i) {
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(i, row);
        }
        row->showTrack(track);
        if (track->samples.empty()) {
            peaks_->getWave(kFirstPeakPoints, track);
        }
    }
    for (const auto &[key, row] : rows_) {
        delete row;
    }
    rows_ = std::move(kept);
    peaks_->resumeRefinements();
    bar_->setStatus(importBarStatus(flow_->isClassifying, flow_->isConvertingToMono, tracks, files_->files.size()));
}

} // namespace kavrin
