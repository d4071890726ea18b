#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "features/import/internal/import_list_model.h"
#include "features/import/internal/imported_track_card.h"
#include "features/import/internal/import_bottom_bar.h"
#include "features/import/internal/processed_track_card.h"
#include "features/import/internal/track_edits.h"
#include "features/import/internal/wave_forms_parts.h"
#include "state/instrument_notifier.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QScrollArea;

namespace kavrin {

struct AppContext;
class FileNotifier;
class ImportStateFlowNotifier;
class InstrumentClassNotifier;
class RouteOutputNotifier;
class SessionInfoNotifier;
class TrackClassification;
class UtilityStates;
class TrackRow;
class WavePeaksFetcher;

// The import track list the Import screen shows once there are files or tracks: one row per
// track, kept in place as the tracks are classified, converted and their peaks arrive, under
// column headers and above the box that imports more; the bottom bar floats over its foot. Only
// the tracks in view (and a margin) have row widgets, lent from a pool as the list scrolls, so a
// drop of hundreds of files lays out no more widgets than a screenful.
class WaveForms : public QWidget {
    Q_OBJECT
public:
    explicit WaveForms(AppContext &context, QWidget *parent = nullptr);
    ~WaveForms() override;

    // What a press on the import-more box does: the screen's file picker.
    std::function<void()> onImportMore;

    // The main button's action: the routing page with routing on; otherwise the session is queued
    // and the multi-session import page (or the chooser, without a single DAW) opens. A call while
    // this or addToQueue runs returns at once.
    QCoro::Task<> handleImportOrRoutingAction();
    // "Add to queue": queues the session and starts a fresh Import screen; a failure leaves the list
    // as it is, without a message. A call while this or the main button's action runs returns at
    // once.
    QCoro::Task<> addToQueue();

    const std::shared_ptr<TrackClassification> &classification() const { return classification_; }
    // The row of the track with this key; null when the list shows none or the track is out of view.
    TrackRow *rowOf(quint64 key) const;
    // The rows made for the tracks in view, from top to bottom.
    QList<TrackRow *> rows() const;
    // Scrolls the list so the track's row is in full view, and makes that row.
    void scrollToRow(quint64 key);
    ImportBottomBar &bottomBar() const { return *bar_; }
    // "Imported" / "Processed" over the first row, and the import-more box under the last; both
    // hidden while there is no track.
    QWidget *columnHeaders() const { return headers_; }
    ImportMoreFooter *importMoreFooter() const { return footer_; }
    // The widget behind the rows, whose empty space takes the taps no row or button takes.
    QWidget *listBackground() const;
    // The pixel columns of the rows' waveforms, which their peaks are narrowed to.
    int peakColumns() const;
    // The peaks fetch, which may outlive the list while answers are out.
    std::shared_ptr<const WavePeaksFetcher> peaks() const { return peaks_; }
    // How often the rows were laid out: at most once per turn of the event loop, and in a list of
    // more than kPacedFromRows tracks at most once per frame.
    int layoutPasses() const { return layoutPasses_; }
    // The fonts of its headers and rows, which the screen that will hold it may load beforehand.
    static std::vector<QFont> fonts();
    static constexpr std::size_t kPacedFromRows = 32;
    static constexpr std::chrono::milliseconds kFrame{16};
    // In a longer list a pass makes and refreshes rows for this long, leaving the rest to the next
    // pass, so a drop of hundreds of files never holds the window.
    static constexpr std::chrono::milliseconds kPassBudget{2};
    // Rows are made this far above and under the view, so the keyboard's next row is there to take
    // the focus; before the list is first shown its view counts at least kLeastViewHeight tall.
    static constexpr int kViewMargin = 150;
    static constexpr int kLeastViewHeight = 900;
    // The one player every imported card plays through.
    AudioPlayer &audioPlayer() const { return *audioPlayer_; }

    // The track menu of the track with this key: by a right click on its row, and from its
    // card's menu button. Each returns once the menu has closed and its entry has run.
    QCoro::Task<> showRowContextMenu(quint64 key, QPoint global);
    QCoro::Task<> moveTo(quint64 key, QPoint global);

    // The shortcuts' actions. In rename mode Cmd+Z and Cmd+A are the field's own (its text undo
    // and select all), so the list's undo log and selection are left alone.
    void handleCmdZ();
    void handleCmdA();
    QCoro::Task<> handleCmdShifS();
    // `naming` rows sent and not yet answered.
    int namingRowsInFlight() const { return model_->namingRowsInFlight(); }
    // Identifiers of the list's current shortcuts (Cmd+Z, Cmd+Shift+S, Cmd+A).
    QStringList hotKeyIdentifiers() const { return {hotKeyCmdZ_, hotCMDShiftS_, hotKeyCmdA_}; }
    // How long a press on a row lasts to count as a long press.
    static constexpr std::chrono::milliseconds longPressTime = ImportListModel::longPressTime;
    // The menu's "Rename" selects the field's text this much later.
    static constexpr std::chrono::milliseconds renameSelectDelay{100};

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Many store notifications in one turn of the event loop make one pass, which shows every row
    // again.
    void requestLayout();
    // A pass that shows this track's row again, and no other.
    void refreshRow(quint64 key);
    // The next pass, on the next turn or, in a long list, a frame after the last one.
    void scheduleLayout();
    void layoutRows();
    // Lends rows to the tracks in view and takes them back from the others, then shows the stale
    // ones among them as time allows; true when some were left for the next pass.
    bool bindRowsInView();
    // Where the rows' host lies under the view, with the margin.
    std::pair<int, int> bandInView() const;
    // The scroll range follows the rows' height at once, as the next paint would have it.
    void settleScrollRange();
    void scrollToSlot(std::size_t index);
    // The bar from the stores and the flags the last pass copied.
    void buildBottomBar();
    void pressMain();
    void openSessionChooser();
    void clear();
    // Unregisters the list's shortcuts (the left Shift stays registered).
    void releaseHotKeysAndPlayer();
    void addHotkey();
    void addShift();
    void wireRow(TrackRow *row);
    // The keyboard's Up and Down: the track `step` rows away is scrolled into view and its row
    // takes the focus, once the row is made.
    void stepFocus(quint64 key, int step);
    ProcessedCardValues cardValues() const;
    QCoro::Task<> showTrackMenu(quint64 key, QPoint global, TrackMenuKind kind);
    void startRename(quint64 key);
    void commitRename(quint64 key);
    void commitAndMove(quint64 key, int step);
    void cancelRename(quint64 key);
    QCoro::Task<> selectRenameTextLater(quint64 key);

    AppContext &context_;
    std::shared_ptr<InstrumentNotifier> instruments_;
    std::shared_ptr<InstrumentClassNotifier> instrumentClasses_;
    std::shared_ptr<FileNotifier> files_;
    std::shared_ptr<ImportStateFlowNotifier> flow_;
    std::shared_ptr<RouteOutputNotifier> routes_;
    std::shared_ptr<SessionInfoNotifier> session_;
    std::shared_ptr<UtilityStates> utility_;
    Subscriptions subscriptions_;
    std::shared_ptr<ImportListModel> model_;
    std::shared_ptr<TrackClassification> classification_;
    std::shared_ptr<WavePeaksFetcher> peaks_;
    std::shared_ptr<AudioPlayer> audioPlayer_;
    ImportedTrackSquare::Hooks cardHooks_;

    QScrollArea *scroll_;
    QWidget *headers_ = nullptr;
    // Holds the rows at their places; as tall as all of them.
    QWidget *rowsHost_ = nullptr;
    QWidget *footerSlot_ = nullptr;
    ImportMoreFooter *footer_ = nullptr;
    // The rows lent to tracks, by key, and the rows waiting to be lent again.
    std::unordered_map<quint64, TrackRow *> rows_;
    std::vector<TrackRow *> pool_;
    // Each track's place in the list as the last pass laid it out, in list order.
    struct Slot {
        std::shared_ptr<Instrument> track;
        int top = 0;
        int height = 0;
    };
    std::vector<Slot> slots_;
    std::unordered_map<quint64, std::size_t> slotOf_;
    // A pass is laying the rows out: scrolling within it binds nothing of its own.
    bool inPass_ = false;
    ImportBottomBar *bar_;
    OncePerTurn layoutSoon_{this, [this] { layoutRows(); }};
    bool placeOnly_ = false;
    QTimer *nextFrame_;
    QElapsedTimer lastPass_;
    int layoutPasses_ = 0;
    // Rows in view to show again, in list order as each pass's time allows.
    std::unordered_set<quint64> stale_;
    bool refreshAll_ = true;
    // What every card took from the stores at the last pass, but the classes (whose store makes
    // every row stale itself).
    struct ShownValues {
        QString importSettings;
        double sessionRateKHz = 0;
        QString sessionBitDepth;
        Daw currentDaw = Daw::protools;
        int halfWindowWidth = 0;
        bool operator==(const ShownValues &) const = default;
    };
    static ShownValues shownValuesOf(const ProcessedCardValues &values) {
        return {values.importSettings, values.sessionRateKHz, values.sessionBitDepth, values.currentDaw,
                values.halfWindowWidth};
    }
    ShownValues shownValues_;
    QString hotKeyCmdZ_;
    QString hotKeyCmdA_;
    QString hotCMDShiftS_;
    // After the next pass the rename field of this track takes the focus (and its whole text).
    struct FocusRequest {
        quint64 key = 0;
        bool selectAll = false;
        // The row itself takes the focus, not its rename field.
        bool row = false;
    };
    std::optional<FocusRequest> focusAfterLayout_;
    // The import-flow flags as the last pass saw them.
    bool isClassifying_ = false;
    bool isConvertingToMono_ = false;
    // Last, so it is the first to go: what the list handed out is bound to it.
    TaskScope scope_;
};

} // namespace kavrin
