#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "models/change_notifier.h"

#include <QCoroTask>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <vector>

namespace kavrin {

struct AppContext;
class HomeWorkArea;

// The Import module's home screen: files are dropped on it or picked in the open dialog, and once
// there are any it shows the track list. With needImportDialog it opens the session chooser of
// the detected DAW once its start-up checks are done.
class Home : public QWidget {
    Q_OBJECT
public:
    // The local server's probe waits this long between tries.
    static constexpr std::chrono::seconds kProbeInterval{1};
    static constexpr QRgb kDragTint = 0x3DFFFFFF;

    explicit Home(AppContext &context, bool needImportDialog = false, QWidget *parent = nullptr);
    ~Home() override;

    bool needImportDialog() const { return needImportDialog_; }
    bool isServerRunning() const { return isServerRunning_; }
    bool isDragging() const { return isDragging_; }
    bool isPreferencesSet() const { return isPreferencesSet_; }

    // The "Import audio files" button's action.
    QCoro::Task<> handleFilePicker();
    // What a drop of these paths does, in the order given.
    QCoro::Task<> dropPaths(QStringList paths);

private:
    friend class HomeWorkArea;

    void initState();
    QCoro::Task<> initManagerModule();
    QCoro::Task<> initWarmUp();
    QCoro::Task<> warmUpcheck();
    QCoro::Task<> initAll();
    void _getPreferences();
    void checkimport();
    QCoro::Task<> _ensureFirstRunSettings();
    QCoro::Task<> refreshRouting();

    void setDragging(bool dragging);
    // Brings every layer in line with the state and the stores.
    void build();
    // Store changes come in bursts: one build at the next turn of the event loop.
    void scheduleBuild();
    void buildAppBar();
    void buildCallToAction(bool shown);
    void layoutWorkArea();
    // The Pro Tools language answer is kept and asked again in the background.
    void refreshEnglishWarning();

    AppContext &context_;
    bool needImportDialog_;
    bool isServerRunning_ = false;
    bool isDragging_ = false;
    bool isPreferencesSet_ = false;
    bool warnNotEnglish_ = false;
    bool englishCheckRunning_ = false;
    bool englishCheckFailed_ = false;
    OncePerTurn buildSoon_{this, [this] { build(); }};

    Subscriptions subscriptions_;
    QPointer<QWidget> appBar_;
    bool appBarReady_ = false;
    HomeWorkArea *workArea_ = nullptr;
    QPointer<QWidget> skeleton_;
    QPointer<QWidget> dragTint_;
    QPointer<QWidget> callToAction_;
    bool callToActionServer_ = false;
    bool callToActionWarning_ = false;
    QPointer<QWidget> waveForms_;
    QPointer<QWidget> emptyBar_;
    QPointer<QWidget> sessionCard_;
    // Kept open for the list a drop brings.
    std::vector<QFont> listFonts_;
    // The screen's own work (probe, start-up reads, picks, drops): it goes with the screen.
    TaskScope scope_;
};

} // namespace kavrin
