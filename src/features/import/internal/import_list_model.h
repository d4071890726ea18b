#pragma once

#include "base/async/task_scope.h"
#include "features/import/internal/import_bottom_bar.h"
#include "features/import/internal/track_edits.h"
#include "models/change_notifier.h"
#include "state/instrument_notifier.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kavrin {

struct AppContext;
class FileNotifier;
class ImportStateFlowNotifier;
class InstrumentClassNotifier;
class RouteOutputNotifier;
class SessionInfoNotifier;

// What the list's actions ask of the screen that shows them, where only a widget can act. A part
// left empty does what the screen's going would leave: the outputs read with nothing to show a
// failure over, the failure only logged, the session queued with no fresh screen after it.
struct ImportListScreen {
    // The DAW's outputs read, a failure shown over the screen.
    std::function<QCoro::Task<>()> readOutputs;
    // A session that could not be queued, told on the screen.
    std::function<void(const std::exception &)> showQueueFailure;
    // Awaits the queueing and, once it is done, empties the list and opens a fresh Import screen.
    std::function<QCoro::Task<>(QCoro::Task<>)> queueAndStartAfresh;
};

// The Import list's actions without its widgets: the row taps and long presses, renaming and the
// naming rows it sends, the track menu's entries, undo and select all, and the bottom bar's two
// actions up to the page they lead to. It notifies when the rows are to be shown again; the view
// lays them out, moves the focus and opens the pages. Its work goes with it.
class ImportListModel : public ChangeNotifier {
public:
    static std::shared_ptr<ImportListModel> create(AppContext &context);
    ~ImportListModel() override;

    // How long a press on a row lasts to count as a long press.
    static constexpr std::chrono::milliseconds longPressTime{500};

    const InstrumentNotifier::Tracks &tracks() const;
    int indexOf(quint64 key) const;
    std::shared_ptr<Instrument> trackOf(quint64 key) const;

    // The bottom bar as the stores and the import flow's flags have it.
    struct Bar {
        bool shown = false;
        ImportBarStatus status;
        ImportBarButtons buttons;
    };
    Bar bar(bool isClassifying, bool isConvertingToMono) const;

    // A press on a row: held for longPressTime it acts as a long press, and its release then does
    // nothing more. A press ends any rename.
    void press(quint64 key);
    void release(quint64 key, Qt::KeyboardModifiers modifiers);
    // A tap on empty space: no track stays in rename mode or selected; what was typed is dropped.
    void tapEmptySpace();
    // Cmd+Z, which does nothing while a track is renamed, and Cmd+A.
    void undo();
    void selectAll();

    // The track alone in rename mode (its card's pencil).
    void startRename(quint64 key);
    // The track menu's "Rename": the track joins rename mode.
    void markForRename(quint64 key);
    // Enter in the field: the typed name is the track's, and its naming row is sent. False when
    // the track is gone.
    bool commitRename(quint64 key, const QString &typed);
    // Tab in the field: as Enter, then the track `step` rows away is alone in rename mode; its
    // key, or none when the step leaves the list (the renamed track then leaves rename mode).
    std::optional<quint64> commitAndMove(quint64 key, const QString &typed, int step);
    // Escape: the name as it was; false when the track was not in rename mode.
    bool cancelRename(quint64 key);
    // `naming` rows sent and not yet answered.
    int namingRowsInFlight() const { return *namingInFlight_; }

    // The track menu: what it offers, and its entries' steps on the track with this key.
    TrackMenuEntries menuEntries() const;
    const std::vector<InstrumentClass> &classes() const;
    void keepOriginalNames(quint64 key, TrackMenuKind kind);
    void changeCategory(quint64 key, int classIndex);
    void deleteTracks(quint64 key);

    // Where the main button leads once its work here is done.
    enum class Next { nothing, routingPage, queuePage, sessionChooser };
    struct MainStep {
        Next next = Next::nothing;
        // Held while the page it leads to is open: until then a press of either button does
        // nothing (a second pass would queue again, or clear the list under the page).
        std::shared_ptr<void> hold;
    };
    // The screen the bar's actions report to.
    void setScreen(ImportListScreen screen) { screen_ = std::move(screen); }

    // The main button with the flow's conversion flag as the list last saw it. With routing on,
    // the outputs are read first when missing (their failure is shown on the screen and the
    // routing page opens anyway); otherwise the running DAW is read and the session queued (a
    // failure is shown on the screen), then the queue page of a single DAW or the chooser.
    // Nothing while a bar action runs, the pass classifies, the conversion runs or the session
    // loads.
    QCoro::Task<MainStep> runMain(bool isConvertingToMono);
    // "Add to queue": the signed-in user's event, then the session queued and a fresh Import
    // screen. Nothing while a bar action runs or the list can't be queued.
    QCoro::Task<> addToQueue();

private:
    explicit ImportListModel(AppContext &context);

    void changed() { notifyListeners(); }
    QCoro::Task<> insertNamingRow(QString oldName, QString newName);
    void sendNamingRow(QString oldName, QString newName);
    std::shared_ptr<void> beginBarAction();

    AppContext &context_;
    std::shared_ptr<InstrumentNotifier> instruments_;
    std::shared_ptr<InstrumentClassNotifier> instrumentClasses_;
    std::shared_ptr<FileNotifier> files_;
    std::shared_ptr<ImportStateFlowNotifier> flow_;
    std::shared_ptr<RouteOutputNotifier> routes_;
    std::shared_ptr<SessionInfoNotifier> session_;
    // The press still down, and whether it has already acted as a long press.
    quint64 pressedKey_ = 0;
    int pressCount_ = 0;
    bool pressWasLong_ = false;
    // Shared with the inserts, which may outlive the model.
    std::shared_ptr<int> namingInFlight_ = std::make_shared<int>(0);
    std::weak_ptr<void> barAction_;
    std::weak_ptr<ImportListModel> self_;
    ImportListScreen screen_;
    // Last, so it is called off first when the model goes.
    TaskScope scope_;
};

} // namespace kavrin
