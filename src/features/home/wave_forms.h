#pragma once

#include "core/async/once_per_turn.h"
#include "features/home/imported_track_card.h"
#include "features/home/import_bottom_bar.h"
#include "shared/controls/pressable.h"
#include "state/instrument_notifier.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>

class QScrollArea;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class FileNotifier;
class ImportStateFlowNotifier;
class InstrumentClassNotifier;
class RouteOutputNotifier;
class SessionInfoNotifier;
class TrackClassification;
class TrackRow;
class WavePeaksFetcher;

// The dashed box under the last row: a press opens the file picker, and files may be dropped
// anywhere on the screen.
class ImportMoreFooter : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 100;
    static constexpr qreal kRadius = 10;
    static constexpr qreal kStroke = 2;
    // Dash and gap lengths in pixels; the pen counts them in its widths.
    static constexpr qreal kDash = 12;
    static constexpr qreal kGap = 8;

    explicit ImportMoreFooter(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The import track list the Import screen shows once there are files or tracks: one row per
// track, kept in place as the tracks are classified, converted and their peaks arrive, under
// column headers and above the box that imports more; the bottom bar floats over its foot.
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
    // The row of the track with this key; null when the list shows none.
    TrackRow *rowOf(quint64 key) const;
    // The rows from top to bottom.
    QList<TrackRow *> rows() const;
    ImportBottomBar &bottomBar() const { return *bar_; }
    // "Imported" / "Processed" over the first row, and the import-more box under the last; both
    // hidden while there is no track.
    QWidget *columnHeaders() const { return headers_; }
    ImportMoreFooter *importMoreFooter() const { return footer_; }
    // The widget behind the rows, whose empty space takes the taps no row or button takes.
    QWidget *listBackground() const;
    // The peaks fetch, which may outlive the list while answers are out.
    std::shared_ptr<const WavePeaksFetcher> peaks() const { return peaks_; }
    // How often the rows were laid out: at most once per turn of the event loop.
    int layoutPasses() const { return layoutPasses_; }
    // The one player every imported card plays through.
    AudioPlayer &audioPlayer() const { return *audioPlayer_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Many store notifications in one turn of the event loop make one pass.
    void requestLayout();
    void layoutRows();
    // The bar from the stores and the flags the last pass copied.
    void buildBottomBar();
    void pressMain();
    void openSessionChooser();
    void clear();
    // A tap on empty space: no track stays in rename mode or selected.
    void tapEmptySpace();
    // The hot keys and the audio player shared by the track cards are not there yet: nothing to
    // unregister or stop when the list goes.
    void releaseHotKeysAndPlayer() {}

    AppContext &context_;
    std::shared_ptr<InstrumentNotifier> instruments_;
    std::shared_ptr<InstrumentClassNotifier> instrumentClasses_;
    std::shared_ptr<FileNotifier> files_;
    std::shared_ptr<ImportStateFlowNotifier> flow_;
    std::shared_ptr<RouteOutputNotifier> routes_;
    std::shared_ptr<SessionInfoNotifier> session_;
    Subscriptions subscriptions_;
    std::shared_ptr<TrackClassification> classification_;
    std::shared_ptr<WavePeaksFetcher> peaks_;
    std::shared_ptr<AudioPlayer> audioPlayer_;
    ImportedTrackSquare::Hooks cardHooks_;

    QScrollArea *scroll_;
    QWidget *headers_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    QWidget *footerSlot_ = nullptr;
    ImportMoreFooter *footer_ = nullptr;
    std::unordered_map<quint64, TrackRow *> rows_;
    ImportBottomBar *bar_;
    OncePerTurn layoutSoon_{this, [this] { layoutRows(); }};
    int layoutPasses_ = 0;
    // The import-flow flags as the last pass saw them.
    bool isClassifying_ = false;
    bool isConvertingToMono_ = false;
    // Held by the bar's running action, which may outlive the list: while it lives a press of
    // either button does nothing (a second pass would queue again, or clear the list under the
    // import page the first one opened).
    std::weak_ptr<void> barAction_;
};

} // namespace kavrin
