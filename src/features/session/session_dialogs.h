#pragma once

#include "features/session/session_needs.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kavrin {

class ProviderContainer;
class SessionChooserModel;
class ZeltaTile;

// The six session choosers. Each shows its dialog on the root navigator and completes when the
// dialog closes, or at once when `anchor` is gone by the time it would open (all but
// sessionDialogNone, which always shows). Outcomes go to the stores; the flows a tile starts run
// on after the chooser closed.
QCoro::Task<> sessionDialogAll(QWidget *anchor, SessionNeeds needs);
QCoro::Task<> sessionDialogNone(QWidget *anchor, SessionNeeds needs);
QCoro::Task<> sessionDialogLogicPro(QWidget *anchor, SessionNeeds needs);
QCoro::Task<> sessionDialogProTools(QWidget *anchor, SessionNeeds needs);
// The print queue's chooser ("Print queue" tile) and the import queue's ("Import queue" tile).
QCoro::Task<> sessionDialogProToolsBatch(QWidget *anchor, SessionNeeds needs);
QCoro::Task<> sessionDialogProToolsBatchImport(QWidget *anchor, SessionNeeds needs);

// pgrep "Pro Tools" (a pattern); raises UtilityStates::isProtoolsRunning when it finds one.
// False, the flag untouched, when nothing runs or pgrep can't.
QCoro::Task<bool> proToolsRunning(ProviderContainer &ref);
// Up to five Pro Tools reads, 350 ms after each one that found no session (the fifth too); the
// first with a name is stored in the session info.
QCoro::Task<> refreshProToolsSessionInfo(ProviderContainer &ref);
inline constexpr int kRefreshAttempts = 5;
inline constexpr std::chrono::milliseconds kRefreshRetry{350};

// The chooser's dialog: title, close button and a column of tiles over a barrier that a press
// does not dismiss; Escape acts as the close button. The tiles are rebuilt from the model when the
// dialog opens and whenever a tile is tapped, and a tap goes to the model; the dialog holds the
// model while it is open and answers what its flows ask of it.
class SessionChooserDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 400;

    SessionChooserDialog(std::shared_ptr<SessionChooserModel> model, const SessionNeeds &needs, QWidget *parent = nullptr);
    ~SessionChooserDialog() override;

    QString title() const;
    std::vector<ZeltaTile *> tiles() const;
    // Still a route: not closed by its button, Escape or a flow.
    bool isOpen() const { return !closed_; }
    // Closes it while it is open; nothing after.
    void closeChooser();
    void rebuild();

    void done(int result) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<SessionChooserModel> model_;
    QLabel *title_;
    QVBoxLayout *tileColumn_;
    bool closed_ = false;
};

} // namespace kavrin
