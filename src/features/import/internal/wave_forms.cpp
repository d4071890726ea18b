#include "features/import/internal/wave_forms.h"

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/utils/freed_memory.h"
#include "base/utils/log.h"
#include "engines/daw/daw_services.h"
#include "features/batch/batch_rename.h"
#include "features/import/internal/processed_track_card.h"
#include "features/import/internal/track_classification.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_peaks_fetcher.h"
#include "features/kit/clear_session.h"
#include "features/kit/multi_import.h"
#include "features/kit/session_import_builder.h"
#include "features/routing/routing_page.h"
#include "state/file_notifier.h"
#include "state/instrument_class_notifier.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/picker_menu.h"
#include "ui/platform/hot_keys.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QApplication>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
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
constexpr int kHeadersAboveRow = 20;
constexpr int kFooterUnderRow = 25;
constexpr int kMenuIconSize = 16;

} // namespace

WaveForms::WaveForms(AppContext &context, QWidget *parent)
    : QWidget(parent), context_(context), scroll_(new QScrollArea(this)), bar_(new ImportBottomBar(this)),
      nextFrame_(new QTimer(this)) {
    nextFrame_->setSingleShot(true);
    connect(nextFrame_, &QTimer::timeout, this, [this] { layoutRows(); });
    ProviderContainer *providers = &context_.providers;
    const auto relayout = [this] { requestLayout(); };
    // A pass for the order and the bar; it shows again only the rows named stale, and every row
    // when what the cards take from the stores changed.
    const auto pass = [this] { scheduleLayout(); };
    instruments_ = providers->watch(instrumentNotifierProvider, subscriptions_, [this] {
        // An answer changes one track: its row alone is shown again.
        if (const auto key = instruments_->changedTrack()) {
            refreshRow(*key);
        } else {
            requestLayout();
        }
    });
    instrumentClasses_ = providers->watch(instrumentProvider, subscriptions_, relayout);
    // The files and the flow show in the bar alone.
    files_ = providers->watch(fileProvider, subscriptions_, pass);
    flow_ = providers->watch(importStateFlowProvider, subscriptions_, pass);
    // The bar alone follows the routing switches and the session.
    const auto rebuildBar = [this] { buildBottomBar(); };
    routes_ = providers->watch(routeOutputProvider, subscriptions_, rebuildBar);
    // The session's rate and depth and the DAW show on the processed cards too.
    session_ = providers->watch(sessionInfoProvider, subscriptions_, [this] {
        buildBottomBar();
        scheduleLayout();
    });
    utility_ = providers->watch(utilityStatesProvider, subscriptions_, pass);
    model_ = ImportListModel::create(context_);
    {
        // "Add to queue" may outlive the list: the screen it reports to is looked for anew.
        const QPointer<WaveForms> self(this);
        AppContext &context = context_;
        model_->setScreen({
            .readOutputs = [self, &context] {
                return requireService(context.getOutputs, "getOutputs")(self.data());
            },
            .showQueueFailure = [self, &context](const std::exception &error) {
                showQueueFailure(self.data(), context, error);
            },
            .queueAndStartAfresh = [self, &context](QCoro::Task<> queueing) {
                return addToQueueFrom(self.data(), context, std::move(queueing),
                                      self ? self->scope_.token() : CancellationToken());
            },
        });
    }
    subscriptions_.listen(model_, relayout);

    auto *rowsBox = new ListBackground([this] { model_->tapEmptySpace(); });
    auto *column = new QVBoxLayout(rowsBox);
    column->setContentsMargins(0, 0, 0, kSpaceUnderRows);
    column->setSpacing(0);
    headers_ = buildColumnHeaders(kHeadersAboveRow);
    column->addWidget(headers_);
    // Only the stretch under the footer grows, so the gaps stay as they are.
    rowsHost_ = new RowsHost;
    rowsHost_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rowsHost_->setFixedHeight(0);
    column->addWidget(rowsHost_);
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
    // Rows come into view as the list scrolls, before the view paints them.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!inPass_ && bindRowsInView()) {
            scheduleLayout();
        }
    });
    bar_->raise();
    bar_->onClear = [this] { clear(); };
    bar_->onAddToQueue = [this] { startOwned(scope_, context_, addToQueue()); };
    bar_->onMain = [this] { pressMain(); };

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
        .changed = [this](const Instrument &track) { refreshRow(track.key); },
        .columns = [this] { return peakColumns(); },
        .refineLater = [flow = std::weak_ptr<ImportStateFlowNotifier>(flow_)] {
            const auto held = flow.lock();
            return held && held->isClassifying;
        },
    });

    const auto playback = providers->read(playbackServicesProvider);
    audioPlayer_ = playback->makePlayer(context_.clock != nullptr ? *context_.clock : systemClock());
    // A file the player can't open stops its card, which would otherwise show a pause icon forever.
    connect(audioPlayer_.get(), &AudioPlayer::failed, this, [this](const QString &path, const QString &message) {
        logDebug(u"Could not play %1: %2"_s.arg(path, message), LogLevel::error);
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
        .getWave = [this](int points, const std::shared_ptr<Instrument> &track) {
            peaks_->getWaveAgain(points, track);
        },
    };

    classification_ = TrackClassification::create(importNeeds(context_));
    // The pass changes tracks through the store, which names the rows to show again; owner-bound,
    // so a pass (and any copy of these it keeps) runs on after the list without reaching it.
    classification_->rebuild = scope_.bind(std::function<void()>(pass));
    classification_->addHotKeys = scope_.bind(std::function<void()>([this] {
        addHotkey();
        addShift();
    }));
    // The list shows on its build's turn and its rows come on the next, so a drop's turn stays
    // short of a frame; the rows are in before the first paint all the same.
    {
        const QScopedValueRollback placing(placeOnly_, true);
        layoutRows();
    }
    layoutSoon_.request();
    // The pass starts after that, a slice a turn, and its tracks' rows come on the turn after.
    QMetaObject::invokeMethod(
        this, [this] { scope_.start(classification_->loadAll()); }, Qt::QueuedConnection);
}

std::vector<QFont> WaveForms::fonts() {
    std::vector<QFont> fonts{columnHeaderFont()};
    for (auto cardFonts : {ImportedTrackSquare::fonts(), ProcessedTrackCard::fonts()}) {
        fonts.insert(fonts.end(), cardFonts.begin(), cardFonts.end());
    }
    return fonts;
}

WaveForms::~WaveForms() {
    // The rows go first, while what their callbacks reach still stands: deleting them hands the
    // pointer and the focus to other rows, whose cards then call back.
    rows_.clear();
    pool_.clear();
    delete scroll_;
    scroll_ = nullptr;
    // A pass and the peak fetches may run on; from now on they reach no view.
    subscriptions_.clear();
    classification_->close();
    files_->onFilesAdded = nullptr;
    peaks_->close();
    // No card sounds once the list is gone.
    audioPlayer_->stop();
    releaseHotKeysAndPlayer();
    // The rows of a long list leave their pages free in the heap, which keeps them otherwise.
    giveBackFreedMemoryLater();
}

QWidget *WaveForms::listBackground() const { return scroll_->widget(); }

TrackRow *WaveForms::rowOf(quint64 key) const {
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second;
}

QList<TrackRow *> WaveForms::rows() const {
    std::vector<std::pair<std::size_t, TrackRow *>> placed;
    for (const auto &[key, row] : rows_) {
        if (const auto slot = slotOf_.find(key); slot != slotOf_.end()) {
            placed.emplace_back(slot->second, row);
        }
    }
    std::sort(placed.begin(), placed.end());
    QList<TrackRow *> ordered;
    for (const auto &[index, row] : placed) {
        ordered << row;
    }
    return ordered;
}

void WaveForms::scrollToRow(quint64 key) {
    if (!slotOf_.contains(key)) {
        // A track added since the last pass has no place yet.
        layoutRows();
    }
    if (const auto slot = slotOf_.find(key); slot != slotOf_.end()) {
        scrollToSlot(slot->second);
        if (bindRowsInView()) {
            scheduleLayout();
        }
    }
}

void WaveForms::scrollToSlot(std::size_t index) {
    settleScrollRange();
    const Slot &slot = slots_[index];
    const int top = rowsHost_->mapTo(scroll_->widget(), QPoint(0, slot.top)).y();
    QScrollBar *bar = scroll_->verticalScrollBar();
    // The bottom bar floats over the foot of the view.
    const int view = scroll_->viewport()->height() - ImportBottomBar::kHeight - kBarBottom;
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + slot.height > bar->value() + view) {
        bar->setValue(std::min(top, top + slot.height - view));
    }
}

void WaveForms::settleScrollRange() {
    // Setting it again makes the area size its box and its range from the box's layout now,
    // rather than on the layout request the rows' new height posted.
    scroll_->setWidgetResizable(true);
}

std::pair<int, int> WaveForms::bandInView() const {
    const QWidget *viewport = scroll_->viewport();
    const int top = rowsHost_->mapFrom(viewport, QPoint(0, 0)).y();
    const int height = isVisible() ? viewport->height() : std::max(viewport->height(), kLeastViewHeight);
    return {top - kViewMargin, top + height + kViewMargin};
}

void WaveForms::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    scroll_->setGeometry(rect());
    bar_->setGeometry(kBarSide, height() - kBarBottom - ImportBottomBar::kHeight, std::max(0, width() - 2 * kBarSide),
                      ImportBottomBar::kHeight);
    // A taller view shows more rows, and a wider one changes what every card shows.
    scheduleLayout();
}

void WaveForms::requestLayout() {
    refreshAll_ = true;
    scheduleLayout();
}

void WaveForms::refreshRow(quint64 key) {
    // A row out of view is shown afresh once it comes into view; the pass is for the bar.
    if (rows_.contains(key)) {
        stale_.insert(key);
    }
    scheduleLayout();
}

void WaveForms::scheduleLayout() {
    const auto sinceLast = std::chrono::milliseconds(lastPass_.isValid() ? lastPass_.elapsed() : kFrame.count());
    if (instruments_->tracks.size() > kPacedFromRows && sinceLast < kFrame) {
        if (!nextFrame_->isActive()) {
            nextFrame_->start(kFrame - sinceLast);
        }
        return;
    }
    layoutSoon_.request();
}

void WaveForms::layoutRows() {
    ++layoutPasses_;
    // Files added later are classified too, whoever set the callback last: the list's own pass, as
    // its first is. The store may call after the list went, and then nothing starts.
    files_->onFilesAdded = scope_.bind(std::function<void()>([this] { scope_.start(classification_->loadAll()); }));

    // This pass stands for any other already asked for.
    nextFrame_->stop();
    layoutSoon_.settle();
    lastPass_.start();
    const QScopedValueRollback passing(inPass_, true);
    const auto &tracks = instruments_->tracks;
    // The session, the DAW or the window's width changed what every card shows.
    if (const ShownValues now = shownValuesOf(cardValues()); now != shownValues_) {
        shownValues_ = now;
        refreshAll_ = true;
    }
    // Each track's place comes from the heights of the rows above it, made or not.
    slots_.clear();
    slotOf_.clear();
    slots_.reserve(tracks.size());
    int top = 0;
    const int columns = peakColumns();
    for (const auto &track : tracks) {
        const int height = TrackRow::heightFor(*track);
        slotOf_.emplace(track->key, slots_.size());
        slots_.push_back({track, top, height});
        top += height + kRowGap;
        // A file's peaks come once its classification has read it, from the local server's
        // reading of it.
        if (track->samples.empty() && track->type != u"pending"_s) {
            peaks_->getWave(kFirstPeakPoints, track);
        } else if (const int narrowed = track->samples.columns(); narrowed > 0 && narrowed < columns) {
            // Narrowed for a narrower window: the finest peaks again, for this width.
            peaks_->getWider(kFirstPeakPoints, track);
        }
    }
    const int rowsHeight = slots_.empty() ? 0 : top - kRowGap;
    if (rowsHost_->maximumHeight() != rowsHeight) {
        rowsHost_->setFixedHeight(rowsHeight);
    }
    // A row goes with its track; one that scrolls out of view waits in the pool instead.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (slotOf_.contains(it->first)) {
            ++it;
            continue;
        }
        stale_.erase(it->first);
        delete it->second;
        it = rows_.erase(it);
    }
    if (std::exchange(refreshAll_, false)) {
        for (const auto &[key, row] : rows_) {
            stale_.insert(key);
        }
    }
    if (focusAfterLayout_) {
        if (const auto slot = slotOf_.find(focusAfterLayout_->key); slot != slotOf_.end()) {
            scrollToSlot(slot->second);
        }
    }
    if (!placeOnly_ && bindRowsInView()) {
        scheduleLayout();
    }
    peaks_->resumeRefinements();
    headers_->setVisible(!tracks.empty());
    footerSlot_->setVisible(!tracks.empty());
    if (const auto request = std::exchange(focusAfterLayout_, std::nullopt)) {
        TrackRow *row = rowOf(request->key);
        if (row != nullptr && !stale_.contains(request->key)) {
            if (request->row) {
                // As Tab would: the ring shows.
                row->setFocus(Qt::TabFocusReason);
            } else {
                RenameField *field = row->processedCard()->renameField();
                field->setFocus(Qt::OtherFocusReason);
                if (request->selectAll) {
                    field->selectAll();
                }
            }
        } else if (slotOf_.contains(request->key)) {
            // Its row was left for the next pass.
            focusAfterLayout_ = request;
        }
    }
    isClassifying_ = flow_->isClassifying;
    isConvertingToMono_ = flow_->isConvertingToMono;
    buildBottomBar();
}

bool WaveForms::bindRowsInView() {
    const auto [from, to] = bandInView();
    std::vector<std::size_t> shown;
    const auto first = std::partition_point(slots_.begin(), slots_.end(),
                                            [from](const Slot &slot) { return slot.top + slot.height <= from; });
    std::unordered_set<quint64> inView;
    for (auto it = first; it != slots_.end() && it->top < to; ++it) {
        shown.push_back(std::size_t(it - slots_.begin()));
        inView.insert(it->track->key);
    }
    // The row holding the focus stays with its track, so its field or ring is not handed on.
    const QWidget *focused = QApplication::focusWidget();
    for (auto it = rows_.begin(); it != rows_.end();) {
        const auto slot = slotOf_.find(it->first);
        TrackRow *row = it->second;
        if (inView.contains(it->first)) {
            ++it;
        } else if (slot != slotOf_.end() && focused != nullptr && (row == focused || row->isAncestorOf(focused))) {
            shown.push_back(slot->second);
            ++it;
        } else {
            row->hide();
            pool_.push_back(row);
            stale_.erase(it->first);
            it = rows_.erase(it);
        }
    }
    std::sort(shown.begin(), shown.end());

    PassBudget budget(slots_.size() > kPacedFromRows, kPassBudget);
    bool more = false;
    for (const std::size_t index : shown) {
        const Slot &slot = slots_[index];
        const quint64 key = slot.track->key;
        TrackRow *row = rowOf(key);
        if (row == nullptr) {
            if (!budget.hasTime()) {
                more = true;
                continue;
            }
            if (!pool_.empty()) {
                row = pool_.back();
                pool_.pop_back();
            } else {
                row = new TrackRow;
                row->importedCard()->setHooks(cardHooks_);
                wireRow(row);
                // Hidden until it shows its track. Polished now, inside the pass's budget: left
                // to the event loop, a row's style sheet costs a millisecond or two outside it.
                row->setParent(rowsHost_);
                row->ensurePolished();
            }
            row->setKey(key);
            rows_.emplace(key, row);
            stale_.insert(key);
        }
        if (const QRect place(0, slot.top, rowsHost_->width(), slot.height); row->geometry() != place) {
            row->setGeometry(place);
        }
    }
    std::optional<ProcessedCardValues> values;
    for (const std::size_t index : shown) {
        const Slot &slot = slots_[index];
        TrackRow *row = rowOf(slot.track->key);
        if (row == nullptr || !stale_.contains(slot.track->key)) {
            continue;
        }
        if (!budget.hasTime()) {
            more = true;
            break;
        }
        if (!values) {
            values = cardValues();
        }
        row->showTrack(slot.track, *values);
        stale_.erase(slot.track->key);
        if (row->isHidden()) {
            row->show();
        }
    }
    return more;
}

void WaveForms::buildBottomBar() {
    const ImportListModel::Bar bar = model_->bar(isClassifying_, isConvertingToMono_);
    bar_->setVisible(bar.shown);
    bar_->setStatus(bar.status);
    bar_->setButtons(bar.buttons);
}

void WaveForms::clear() {
    logDebug(u"Clearing session"_s);
    clearSession(this, context_);
}

void WaveForms::pressMain() {
    switch (bar_->buttons().main.action) {
    case MainButtonAction::importOrRouting:
        startOwned(scope_, context_, handleImportOrRoutingAction());
        break;
    case MainButtonAction::sessionChooser:
        openSessionChooser();
        break;
    case MainButtonAction::none:
        break;
    }
}

void WaveForms::openSessionChooser() {
    const std::optional<RunningDaw> daw = context_.providers.read(utilityStatesProvider)->daw;
    const ScreenFactories &screens = context_.screens;
    const ScreenFactories::SessionDialog *chooser = nullptr;
    const char *name = nullptr;
    if (daw == RunningDaw::proTools) {
        chooser = &screens.sessionDialogProTools;
        name = "sessionDialogProTools";
    } else if (daw == RunningDaw::logic) {
        chooser = &screens.sessionDialogLogicPro;
        name = "sessionDialogLogicPro";
    } else if (daw == RunningDaw::none) {
        chooser = &screens.sessionDialogNone;
        name = "sessionDialogNone";
    } else if (daw == RunningDaw::both) {
        chooser = &screens.sessionDialogAll;
        name = "sessionDialogAll";
    }
    if (chooser == nullptr) {
        return;
    }
    // The choosers return once their dialog is up; nothing here waits for the user's pick.
    try {
        requireScreen(*chooser, name)(this, context_);
    } catch (...) {
        reportShownFailure(std::current_exception(), errorPresenterOf(context_));
    }
}

QCoro::Task<> WaveForms::handleImportOrRoutingAction() {
    AppContext &context = context_;
    const ImportListModel::MainStep step = co_await scope_.guard(model_->runMain(isConvertingToMono_));
    switch (step.next) {
    case ImportListModel::Next::nothing:
        break;
    case ImportListModel::Next::routingPage:
        if (Navigator *navigator = navigatorOf(this)) {
            navigator->push(new RoutingPage(routingPageNeeds(context)));
        }
        break;
    case ImportListModel::Next::queuePage:
        if (Navigator *navigator = navigatorOf(this)) {
            auto *page = new MultiImport(context);
            navigator->push(page);
            // The step's hold lasts as long as the page.
            co_await waitForRouteLeft(page);
        }
        break;
    case ImportListModel::Next::sessionChooser:
        // The chooser returns once it is up, so there is nothing to wait for.
        requireScreen(context.screens.sessionDialogAll, "sessionDialogAll")(this, context);
        break;
    }
}

QCoro::Task<> WaveForms::addToQueue() { return model_->addToQueue(); }

} // namespace kavrin

namespace kavrin {

using namespace Qt::StringLiterals;

void WaveForms::releaseHotKeysAndPlayer() {
    if (context_.hotKeys == nullptr) {
        return;
    }
    for (const QString &identifier : hotKeyIdentifiers()) {
        if (!identifier.isEmpty()) {
            context_.hotKeys->unregisterHotKey(identifier);
        }
    }
}

void WaveForms::addHotkey() {
    HotKeys *hotKeys = context_.hotKeys;
    if (hotKeys == nullptr) {
        return;
    }
    const QPointer<WaveForms> self(this);
    const auto make = [&](int key, Qt::KeyboardModifiers modifiers, std::function<void()> action) {
        // The list's keys act only while its page is the one on top.
        HotKey hotKey{.key = key, .modifiers = modifiers, .onRelease = [self, action] {
                          if (self) {
                              action();
                          }
                      }, .owner = self.data()};
        return hotKey;
    };
    HotKey cmdZ = make(Qt::Key_Z, Qt::ControlModifier, [this] { handleCmdZ(); });
    HotKey cmdShiftS = make(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier,
                            [this] { startOwned(scope_, context_, handleCmdShifS()); });
    HotKey cmdA = make(Qt::Key_A, Qt::ControlModifier, [this] { handleCmdA(); });
    hotKeyCmdZ_ = cmdZ.identifier;
    hotCMDShiftS_ = cmdShiftS.identifier;
    hotKeyCmdA_ = cmdA.identifier;
    hotKeys->registerHotKey(std::move(cmdZ));
    hotKeys->registerHotKey(std::move(cmdShiftS));
    hotKeys->registerHotKey(std::move(cmdA));
}

void WaveForms::addShift() {
    if (context_.hotKeys != nullptr) {
        context_.hotKeys->registerHotKey(HotKey{.key = Qt::Key_Shift, .onPress = [] {}, .onRelease = [] {}});
    }
}

void WaveForms::handleCmdZ() { model_->undo(); }

void WaveForms::handleCmdA() { model_->selectAll(); }

QCoro::Task<> WaveForms::handleCmdShifS() {
    AppContext &context = context_;
    co_await requireScreen(context.screens.showSettings, "showSettings")(context);
}

int WaveForms::peakColumns() const { return std::max(10, ImportedTrackSquare::waveformWidth(window()->width())); }

ProcessedCardValues WaveForms::cardValues() const {
    return {
        .importSettings = instruments_->importSettings,
        .sessionRateKHz = session_->sessionSampleRateKHz,
        .sessionBitDepth = session_->sessionBitDepth,
        .currentDaw = utility_->currentDaw,
        .classes = instrumentClasses_->instruments,
        .halfWindowWidth = std::max(1, window()->width() / 2),
    };
}

void WaveForms::wireRow(TrackRow *row) {
    // Wired once: the row is lent to one track after another, and each call reads which.
    row->onPressed = [this, row] {
        // A press outside the rename field ends it; rows take no focus, so the field would not hear.
        for (const auto &track : InstrumentNotifier::Tracks(model_->tracks())) {
            if (track->selected) {
                cancelRename(track->key);
            }
        }
        model_->press(row->key());
    };
    row->onReleased = [this, row](Qt::KeyboardModifiers modifiers) { model_->release(row->key(), modifiers); };
    row->onStep = [this, row](int step) { stepFocus(row->key(), step); };
    row->onContextMenu = [this, row](QPoint global) {
        startOwned(scope_, context_, showRowContextMenu(row->key(), global));
    };
    ProcessedTrackCard *card = row->processedCard();
    card->onStartRename = [this, row] { startRename(row->key()); };
    card->onChanged = [this, row] { refreshRow(row->key()); };
    card->onMenu = [this, row](QPoint global) { startOwned(scope_, context_, moveTo(row->key(), global)); };
    RenameField *field = card->renameField();
    connect(field, &QLineEdit::textEdited, this, [this, row](const QString &text) {
        if (const auto track = model_->trackOf(row->key())) {
            track->nameText = text;
        }
    });
    field->onEnter = [this, row] { commitRename(row->key()); };
    field->onTab = [this, row](int step) { commitAndMove(row->key(), step); };
    field->onCancel = [this, row] { cancelRename(row->key()); };
}

QCoro::Task<> WaveForms::showRowContextMenu(quint64 key, QPoint global) {
    return showTrackMenu(key, global, TrackMenuKind::row);
}

QCoro::Task<> WaveForms::moveTo(quint64 key, QPoint global) {
    return showTrackMenu(key, global, TrackMenuKind::card);
}

void WaveForms::stepFocus(quint64 key, int step) {
    const int from = model_->indexOf(key);
    const int to = from + step;
    const auto &tracks = model_->tracks();
    if (from < 0 || to < 0 || to >= int(tracks.size())) {
        return;
    }
    const quint64 next = tracks[std::size_t(to)]->key;
    scrollToRow(next);
    TrackRow *row = rowOf(next);
    if (row != nullptr && !stale_.contains(next)) {
        // As Tab would: the ring shows.
        row->setFocus(Qt::TabFocusReason);
    } else {
        // A long list makes its rows a slice a frame: this one may come with a later pass.
        focusAfterLayout_ = FocusRequest{.key = next, .row = true};
        scheduleLayout();
    }
}

QCoro::Task<> WaveForms::showTrackMenu(quint64 key, QPoint global, TrackMenuKind kind) {
    if (!model_->trackOf(key)) {
        co_return;
    }
    const TrackMenuEntries entries = model_->menuEntries();
    Navigator *root = context_.navigatorKey.currentState();
    auto *menu = new PickerMenu(u"trackMenu"_s, root != nullptr ? root->window() : window());
    menu->setMaximumWidth(350);
    // Each entry reads the list again when chosen: the menu holds no track but by its key, and
    // outlives the list on the root window.
    const auto act = [this](auto step) { return scope_.bind(std::function<void()>([this, step] { step(*this); })); };
    const QColor iconColor = appTheme(menu).primaryLabel;
    const auto icon = [&iconColor](LineIcon shape) { return lineIcon(shape, kMenuIconSize, iconColor); };
    menu->addCommand(icon(LineIcon::undo), entries.keepNames,
                     act([key, kind](WaveForms &list) { list.model_->keepOriginalNames(key, kind); }));
    if (entries.rename) {
        menu->addCommand(icon(LineIcon::edit), u"Rename"_s, act([key](WaveForms &list) {
            if (!list.model_->trackOf(key)) {
                return;
            }
            list.focusAfterLayout_ = FocusRequest{key, false};
            list.model_->markForRename(key);
            list.scope_.start(list.selectRenameTextLater(key));
        }));
    }
    if (entries.batchRename) {
        menu->addCommand(icon(LineIcon::edit), u"Batch rename"_s, act([](WaveForms &list) {
            startOwned(list.scope_, list.context_, [](WaveForms &list, AppContext &context) -> QCoro::Task<> {
                co_await list.scope_.guard(batchRename(&list, batchNeeds(context)));
                list.requestLayout();
            }(list, list.context_));
        }));
    }
    PickerMenu *categories = menu->addPicker(icon(LineIcon::moveUp), u"Change category"_s, u"changeCategoryMenu"_s);
    for (const QString &category : entries.categories) {
        categories->addChoice(category);
    }
    connect(categories, &PickerMenu::chosen, menu,
            [act, key](int i) { act([key, i](WaveForms &list) { list.model_->changeCategory(key, i); })(); });
    menu->addCommand(icon(LineIcon::trash), entries.deleteTracks,
                     act([key](WaveForms &list) { list.model_->deleteTracks(key); }));
    menu->deleteWhenHidden();
    if (root != nullptr) {
        menu->adjustSize();
        menu->move(global);
        root->showPopup(menu);
    } else {
        menu->popup(global);
    }
    co_await waitForRouteLeft(menu);
}

QCoro::Task<> WaveForms::selectRenameTextLater(quint64 key) {
    co_await clockOf(context_).delay(renameSelectDelay, scope_.token());
    if (TrackRow *row = rowOf(key)) {
        row->processedCard()->renameField()->selectAll();
    }
}

void WaveForms::startRename(quint64 key) {
    focusAfterLayout_ = FocusRequest{key, true};
    model_->startRename(key);
}

void WaveForms::commitRename(quint64 key) {
    TrackRow *row = rowOf(key);
    if (row == nullptr || !model_->trackOf(key)) {
        return;
    }
    RenameField *field = row->processedCard()->renameField();
    const QString typed = field->text();
    field->clearFocus();
    model_->commitRename(key, typed);
}

void WaveForms::commitAndMove(quint64 key, int step) {
    TrackRow *row = rowOf(key);
    if (row == nullptr || !model_->trackOf(key)) {
        return;
    }
    RenameField *field = row->processedCard()->renameField();
    if (const auto next = model_->commitAndMove(key, field->text(), step)) {
        focusAfterLayout_ = FocusRequest{*next, true};
    } else {
        field->clearFocus();
    }
}

void WaveForms::cancelRename(quint64 key) {
    const auto track = model_->trackOf(key);
    if (!track || !track->selected) {
        return;
    }
    if (TrackRow *row = rowOf(key)) {
        row->processedCard()->renameField()->setText(track->name);
        row->processedCard()->renameField()->clearFocus();
    }
    model_->cancelRename(key);
}

} // namespace kavrin
