/*
 * Runs the import track list: it keeps one row per track, starts classification and peak fetching,
 * and drives the bottom bar. Provider changes, finished peaks and card actions all go through
 * requestLayout, and layoutRows then matches the rows to the tracks and rebuilds the bar. Routing
 * and session changes skip the rows and rebuild the bar alone. The bar's import and queue actions
 * are coroutines that share one guard, barAction_, and may outlive the widget, so they check a
 * QPointer after their waits. The destructor detaches the callbacks that would otherwise reach the
 * destroyed list.
 */
#include "features/home/wave_forms.h"

#include "core/async/detached.h"
#include "core/async/errors.h"
#include "core/daw/daw_detection.h"
#include "core/daw/daw_services.h"
#include "core/services/supabase_client.h"
#include "core/utils/log.h"
#include "features/home/multi_import.h"
#include "features/home/session_import_builder.h"
#include "features/home/track_classification.h"
#include "features/home/track_row.h"
#include "features/home/wave_peaks_fetcher.h"
#include "features/routing/routing_page.h"
#include "features/session/clear_session.h"
#include "shared/shell/app_context.h"
#include "shared/shell/app_shell.h"
#include "shared/shell/error_presenter.h"
#include "shared/shell/navigator.h"
#include "shared/shell/snack_bar.h"
#include "shared/theme/apple_hig_theme.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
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
// Resolution of the first peak request, made for a track that has no samples yet.
constexpr int kFirstPeakPoints = 1000;
constexpr int kHeadersAboveRow = 20;
constexpr int kFooterUnderRow = 25;

// Behind the rows: a tap that reaches it was taken by no row or button.
class ListBackground : public QWidget {
public:
    explicit ListBackground(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName(u"listBackground"_s);
        setAutoFillBackground(false);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        pressed_ = event->button() == Qt::LeftButton;
        // Accepting ends the event here, so it does not travel on to the parent widgets.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap needs a left press and a left release, both on this widget; dragging off it before
        // letting go cancels the tap.
        const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        event->accept();
        if (tap) {
            onTap_();
        }
    }

private:
    std::function<void()> onTap_;
    bool pressed_ = false;
};

QLabel *columnHeader(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zeltaFont(13, QFont::DemiBold));
    QPalette shades = label->palette();
    shades.setColor(QPalette::WindowText, appTheme(parent).primaryLabel);
    label->setPalette(shades);
    return label;
}

// "Imported" over the rows' left halves and "Processed" over their right halves.
QWidget *buildColumnHeaders() {
    // The margins, gap and arrow width come from the row's own constants, so the headings stay
    // aligned with the row halves when those change.
    auto *headers = new QWidget;
    headers->setObjectName(u"columnHeaders"_s);
    auto *line = new QHBoxLayout(headers);
    line->setContentsMargins(TrackRow::kSideMargin, 0, TrackRow::kSideMargin, kHeadersAboveRow);
    line->setSpacing(TrackRow::kHalfGap);
    line->addWidget(columnHeader(u"Imported"_s, headers), 1);
    // A widget, not a spacing: the layout puts its spacing on both sides of it, as in a row.
    auto *overArrow = new QWidget(headers);
    overArrow->setFixedWidth(ForwardArrow::kWidth);
    line->addWidget(overArrow);
    line->addWidget(columnHeader(u"Processed"_s, headers), 1);
    headers->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return headers;
}

} // namespace

ImportMoreFooter::ImportMoreFooter(QWidget *parent) : Pressable(parent) {
    setObjectName(u"importMoreFooter"_s);
    setText(u"Import more tracks or drag and drop here"_s);
    // The text is painted by hand in paintEvent, so this name repeats it for assistive tools.
    setAccessibleName(text());
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

void ImportMoreFooter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen dashes(appTheme(this).separatorLine, kStroke);
    // Qt measures dash patterns in pen widths, so the pixel lengths are divided by the stroke.
    dashes.setDashPattern({kDash / kStroke, kGap / kStroke});
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path; moving the path in by half the stroke keeps the whole
    // outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
    painter.drawRoundedRect(box, kRadius, kRadius);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.45f));
    painter.setFont(zeltaFont(13));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), kRadius);
    }
}

// The order matters in places: the providers are watched before anything reads their state, the
// peak fetcher and card hooks exist before the first row is made, and the first layout comes last.
WaveForms::WaveForms(AppContext &context, QWidget *parent)
    : QWidget(parent), context_(context), scroll_(new QScrollArea(this)), bar_(new ImportBottomBar(this)) {
    ProviderContainer *providers = &context_.providers;
    const auto relayout = [this] { requestLayout(); };
    instruments_ = providers->watch(instrumentNotifierProvider, subscriptions_, relayout);
    instrumentClasses_ = providers->watch(instrumentProvider, subscriptions_, relayout);
    files_ = providers->watch(fileProvider, subscriptions_, relayout);
    flow_ = providers->watch(importStateFlowProvider, subscriptions_, relayout);
    // The bar alone follows the routing switches and the session.
    const auto rebuildBar = [this] { buildBottomBar(); };
    routes_ = providers->watch(routeOutputProvider, subscriptions_, rebuildBar);
    session_ = providers->watch(sessionInfoProvider, subscriptions_, rebuildBar);

    auto *rowsBox = new ListBackground([this] { tapEmptySpace(); });
    auto *column = new QVBoxLayout(rowsBox);
    column->setContentsMargins(0, 0, 0, kSpaceUnderRows);
    column->setSpacing(0);
    headers_ = buildColumnHeaders();
    column->addWidget(headers_);
    // Only the stretch under the footer grows, so the gaps stay as they are.
    auto *rowsHost = new QWidget;
    rowsHost->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rowsLayout_ = new QVBoxLayout(rowsHost);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(kRowGap);
    column->addWidget(rowsHost);
    footerSlot_ = new QWidget;
    footerSlot_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *footerLine = new QVBoxLayout(footerSlot_);
    footerLine->setContentsMargins(0, kFooterUnderRow, 0, 0);
    footer_ = new ImportMoreFooter;
    footerLine->addWidget(footer_);
    connect(footer_, &QAbstractButton::clicked, this, [this] {
        if (onImportMore) {
            onImportMore();
        }
    });
    column->addWidget(footerSlot_);
    column->addStretch();
    scroll_->setWidget(rowsBox);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // The bar overlaps the lower edge of the scroll area, so it has to stay on top in the stacking
    // order.
    bar_->raise();
    bar_->onClear = [this] { clear(); };
    bar_->onAddToQueue = [this] { startDetachedShown(context_, addToQueue()); };
    bar_->onMain = [this] { pressMain(); };

    // Held weakly, so the fetcher's callbacks do not keep the instrument store alive; an expired
    // store simply means that nothing is listed.
    const std::weak_ptr<InstrumentNotifier> listed = instruments_;
    peaks_ = WavePeaksFetcher::create({
        // Only called while the list lives, so the run's container is still there.
        .makeClient = [providers](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
            // Reading the provider could create the services as a side effect, so a container that
            // has none yet gives no client instead.
            if (!providers->isCreated(dawServicesProvider)) {
                logDebug(u"No local server to fetch waveform peaks from."_s);
                return nullptr;
            }
            const auto services = providers->read(dawServicesProvider);
            return services->makeLocalServer ? services->makeLocalServer(bounds) : nullptr;
        },
        .isListed = [listed](const Instrument &track) {
            const auto store = listed.lock();
            // Compares addresses, not keys: a new Instrument object with the same key does not
            // count as the one that was asked about.
            return store && std::any_of(store->tracks.begin(), store->tracks.end(),
                                        [&](const auto &held) { return held.get() == &track; });
        },
        .changed = relayout,
        .refineLater = [flow = std::weak_ptr<ImportStateFlowNotifier>(flow_)] {
            const auto held = flow.lock();
            return held && held->isClassifying;
        },
    });

    const auto playback = providers->read(playbackServicesProvider);
    audioPlayer_ = playback->makePlayer();
    // A file the player can't open stops its card, which would otherwise show a pause icon forever.
    connect(audioPlayer_.get(), &AudioPlayer::failed, this, [this](const QString &path, const QString &message) {
        logDebug(u"Could not play %1: %2"_s.arg(path, message), LogLevel::error);
        // Players report a path, not a track, so every playing track that uses this file is reset.
        for (const auto &track : instruments_->tracks) {
            if (track->isplaying && fileDisplayPath(track->file) == path) {
                track->isplaying = false;
            }
        }
        requestLayout();
    });
    cardHooks_ = {
        .providers = providers,
        .player = audioPlayer_,
        .makeTicker = playback->makeTicker,
        .onChanged = relayout,
        .getWave = [this](int points, const std::shared_ptr<Instrument> &track) { peaks_->getWave(points, track); },
    };

    classification_ = TrackClassification::create(context_);
    // Set before loadAll starts, because a QCoro task runs at once up to its first suspension and
    // could already need it.
    classification_->rebuild = relayout;
    startDetached(classification_->loadAll());
    // Called directly rather than requested, so the rows and the bar are filled when the
    // constructor returns.
    layoutRows();
}

// The callbacks handed out in the constructor capture this object, so they are cut off before the
// members go.
WaveForms::~WaveForms() {
    // A pass and the peak fetches may run on; from now on they reach no view.
    subscriptions_.clear();
    classification_->rebuild = nullptr;
    files_->onFilesAdded = nullptr;
    peaks_->close();
    // No card sounds once the list is gone.
    audioPlayer_->stop();
    releaseHotKeysAndPlayer();
}

QWidget *WaveForms::listBackground() const { return scroll_->widget(); }

TrackRow *WaveForms::rowOf(quint64 key) const {
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second;
}

// Walks the layout because rows_ is an unordered map and knows nothing of the order on screen.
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
    // The bar floats over the list with a margin on each side: at a width of 800 it starts at 10
    // and is 780 wide. The lower bound of 0 covers widths under 20.
    bar_->setGeometry(kBarSide, height() - kBarBottom - ImportBottomBar::kHeight, std::max(0, width() - 2 * kBarSide),
                      ImportBottomBar::kHeight);
}

void WaveForms::requestLayout() { layoutSoon_.request(); }

// Brings the rows in line with the track list: rows are looked up by track key, reused or created,
// put in place and refreshed, and those left over are deleted. Relies on each key occurring once
// in the list.
void WaveForms::layoutRows() {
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
            // Taking the row out of rows_ marks it as still in use; whatever remains there after
            // the loop belongs to tracks that are gone.
            rows_.erase(found);
        } else {
            row = new TrackRow;
            row->importedCard()->setHooks(cardHooks_);
        }
        kept.emplace(track->key, row);
        // Moved, never made again: a row keeps its widgets and state through a re-sort.
        if (rowsLayout_->indexOf(row) != i) {
            rowsLayout_->removeWidget(row);
            rowsLayout_->insertWidget(i, row);
        }
        row->showTrack(track);
        // Asked again on each layout until the track has samples.
        if (track->samples.empty()) {
            peaks_->getWave(kFirstPeakPoints, track);
        }
    }
    for (const auto &[key, row] : rows_) {
        // Destroying a widget also removes it from its layout, so no separate removal is needed.
        delete row;
    }
    // Replaces the map that still holds the pointers just deleted; nothing may look up a row
    // between the two steps.
    rows_ = std::move(kept);
    headers_->setVisible(!tracks.empty());
    footerSlot_->setVisible(!tracks.empty());
    peaks_->resumeRefinements();
    // These copies are what the bar shows until the next layout, even when a routing or session
    // change rebuilds it in between.
    isClassifying_ = flow_->isClassifying;
    isConvertingToMono_ = flow_->isConvertingToMono;
    buildBottomBar();
}

void WaveForms::buildBottomBar() {
    const auto &tracks = instruments_->tracks;
    // Files may be present before any track exists for them, and the bar has to show during that
    // time too.
    bar_->setVisible(!tracks.empty() || !files_->files.empty());
    bar_->setStatus(importBarStatus(isClassifying_, isConvertingToMono_, tracks, files_->files.size()));
    const bool anyProcessed =
        std::any_of(tracks.begin(), tracks.end(), [](const auto &track) { return track->processed; });
    bar_->setButtons({
        .addToQueueShown = !routes_->isRoutingActive,
        .addToQueueEnabled = addToQueueEnabled(tracks, isClassifying_, isConvertingToMono_),
        .main = mainButtonState({.anyProcessed = anyProcessed,
                                 .sessionOpen = isSessionOpen(session_->sessionName),
                                 .sessionLoading = session_->loading,
                                 .routing = routes_->isRoutingActive,
                                 .isClassifying = isClassifying_,
                                 .isConvertingToMono = isConvertingToMono_}),
    });
}

void WaveForms::tapEmptySpace() {
    for (const auto &track : instruments_->tracks) {
        // Selection is recorded in two places on a track, and both have to be cleared.
        track->selected = false;
        track->setIsSelected(false);
    }
    requestLayout();
}

void WaveForms::clear() {
    logDebug(u"Clearing session"_s);
    clearSession(this, context_);
}

void WaveForms::pressMain() {
    // Acts on the state last given to the bar, so a press does what the button showed at that
    // moment.
    switch (bar_->buttons().main.action) {
    case MainButtonAction::importOrRouting:
        startDetachedShown(context_, handleImportOrRoutingAction());
        break;
    case MainButtonAction::sessionChooser:
        openSessionChooser();
        break;
    case MainButtonAction::none:
        break;
    }
}

// Opens the session dialog that belongs to the current DAW code. A code outside the four known
// ones opens nothing, and a screen that cannot be opened is reported through the error presenter.
void WaveForms::openSessionChooser() {
    const QString daw = context_.providers.read(utilityStatesProvider)->daw;
    const ScreenFactories &screens = context_.screens;
    const ScreenFactories::SessionDialog *chooser = nullptr;
    const char *name = nullptr;
    if (daw == QLatin1String(dawCode::proTools)) {
        chooser = &screens.sessionDialogProTools;
        name = "sessionDialogProTools";
    } else if (daw == QLatin1String(dawCode::logic)) {
        chooser = &screens.sessionDialogLogicPro;
        name = "sessionDialogLogicPro";
    } else if (daw == QLatin1String(dawCode::none)) {
        chooser = &screens.sessionDialogNone;
        name = "sessionDialogNone";
    } else if (daw == QLatin1String(dawCode::all)) {
        chooser = &screens.sessionDialogAll;
        name = "sessionDialogAll";
    }
    if (chooser == nullptr) {
        return;
    }
    // The choosers return once their dialog is up; nothing here waits for the user's pick.
    try {
        // The name goes along with the factory so that a failure can say which screen was asked
        // for.
        requireScreen(*chooser, name)(this, context_);
    } catch (...) {
        reportShownFailure(std::current_exception(), errorPresenterOf(context_));
    }
}

// Runs the main button's action. With routing active it fetches the outputs if needed and opens
// the routing page; otherwise it queues the session import and moves on to the import page or the
// session chooser, depending on the DAW.
QCoro::Task<> WaveForms::handleImportOrRoutingAction() {
    // barAction_ watches a token owned by the running coroutine. While that is alive, a second
    // press of this button or of the queue button returns here at once.
    if (!barAction_.expired()) {
        co_return;
    }
    ProviderContainer &providers = context_.providers;
    const auto session = providers.read(sessionInfoProvider);
    // Classification is read as it stands now, the conversion as the last build saw it.
    if (providers.read(importStateFlowProvider)->isClassifying || isConvertingToMono_ || session->loading) {
        co_return;
    }
    // The widget can be destroyed during any wait below. From here on it is reached through this
    // pointer, while the context and providers are held as references of their own.
    const QPointer<WaveForms> self(this);
    AppContext &context = context_;
    // Only its lifetime matters, not its value: it goes with the coroutine frame, so the guard
    // opens again on a return, an exception or a cancellation alike.
    const auto running = std::make_shared<char>();
    barAction_ = running;

    const auto routes = providers.read(routeOutputProvider);
    if (routes->isRoutingActive) {
        // Outputs that are already known are not fetched again before the page opens.
        if (routes->routeOutputs.empty() || !routes->hasOuts()) {
            // getOutputs shows its own failures over the screen; the routing page opens anyway.
            try {
                co_await requireService(context.getOutputs, "getOutputs")(self.data());
            } catch (const CancelledError &) {
                // Cancellation has to get past the general handler below, which would swallow it
                // and carry on to the page.
                throw;
            } catch (const std::exception &) {
            }
        }
        if (self) {
            if (Navigator *navigator = navigatorOf(self.data())) {
                navigator->push(new RoutingPage(context));
            }
        }
        co_return;
    }

    co_await getRunningDaw(providers);
    // A failure is shown for three seconds but does not end the action; the step to the next
    // screen still follows.
    try {
        co_await queueSessionImport(context);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // The theme is looked up through the widget, so the default red stands in once that is
        // gone.
        const QColor red = self ? appTheme(self.data()).errorRed : AppleHigTheme::defaults().errorRed;
        showSnackBar(self.data(),
                     SnackBar{u"Failed to add session to queue: "_s + errorText(error), std::chrono::seconds(3), red},
                     clockOf(context));
    }
    if (!self) {
        co_return;
    }
    // Read after the waits, so the branch follows the DAW code as it stands now and not as it was
    // at the press.
    const QString daw = providers.read(utilityStatesProvider)->daw;
    if (daw == QLatin1String(dawCode::proTools) || daw == QLatin1String(dawCode::logic)) {
        Navigator *navigator = navigatorOf(self.data());
        if (navigator == nullptr) {
            co_return;
        }
        auto *page = new MultiImport(context);
        navigator->push(page);
        // The token lives on through this wait, so the bar's two actions stay blocked until it
        // ends.
        co_await waitForRouteLeft(page);
    } else if (daw == QLatin1String(dawCode::none) || daw == QLatin1String(dawCode::all)) {
        // The chooser returns once it is up, so there is nothing to wait for.
        requireScreen(context.screens.sessionDialogAll, "sessionDialogAll")(self.data(), context);
    }
}

// Reports the click, queues the session import, then clears the list and opens a new import
// session. It shares barAction_ with the main button, so the two never run at the same time.
QCoro::Task<> WaveForms::addToQueue() {
    if (!barAction_.expired()) {
        co_return;
    }
    ProviderContainer &providers = context_.providers;
    const auto flow = providers.read(importStateFlowProvider);
    // Both flags are read live here, because the button may have been drawn from the copies of an
    // earlier layout.
    if (!addToQueueEnabled(instruments_->tracks, flow->isClassifying, flow->isConvertingToMono)) {
        co_return;
    }
    const QPointer<WaveForms> self(this);
    AppContext &context = context_;
    const auto running = std::make_shared<char>();
    barAction_ = running;

    // The event needs an access token, so it is skipped when nobody is signed in.
    if (context.backend != nullptr && context.backend->currentSession()) {
        // Errors in sending the event are dropped, so they cannot keep the session from being
        // queued.
        try {
            co_await requireService(context.sessions.sendBrevoEvent, "sendBrevoEvent")(
                context.backend->currentSession()->accessToken, u"import_add_to_queue_clicked"_s);
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &) {
        }
    }
    // A failure leaves the list as it is and says nothing.
    try {
        co_await queueSessionImport(context);
        // The import may be queued by now, but the list to clear is gone, so the remaining steps
        // are skipped.
        if (!self) {
            co_return;
        }
        // Clearing waits until queueing has succeeded; done earlier, a failure would lose the
        // user's list.
        clearSession(self.data(), context);
        openImportSession(context, true);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &) {
    }
}

} // namespace kavrin
