#pragma once

#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class ProviderContainer;
class ZeltaTile;

// The six session choosers. Each shows its dialog on the root navigator and completes when the
// dialog closes, or at once when `anchor` is gone by the time it would open (all but
// sessionDialogNone, which always shows). Outcomes go to the stores; the flows a tile starts run
// on after the chooser closed.
QCoro::Task<> sessionDialogAll(QWidget *anchor, AppContext &context);
QCoro::Task<> sessionDialogNone(QWidget *anchor, AppContext &context);
QCoro::Task<> sessionDialogLogicPro(QWidget *anchor, AppContext &context);
QCoro::Task<> sessionDialogProTools(QWidget *anchor, AppContext &context);
// The print queue's chooser ("Print queue" tile) and the import queue's ("Import queue" tile).
QCoro::Task<> sessionDialogProToolsBatch(QWidget *anchor, AppContext &context);
QCoro::Task<> sessionDialogProToolsBatchImport(QWidget *anchor, AppContext &context);

// pgrep "Pro Tools" (a pattern); raises UtilityStates::isProtoolsRunning when it finds one.
// False, the flag untouched, when nothing runs or pgrep can't.
QCoro::Task<bool> proToolsRunning(ProviderContainer &ref);
// Up to five Pro Tools reads, 350 ms after each one that found no session (the fifth too); the
// first with a name is stored in the session info.
QCoro::Task<> refreshProToolsSessionInfo(ProviderContainer &ref);
inline constexpr int kRefreshAttempts = 5;
inline constexpr std::chrono::milliseconds kRefreshRetry{350};

enum class SessionChooserKind { all, none, logicPro, proTools, proToolsBatch, proToolsBatchImport };

// What a tile does; the label is built from the facts.
enum class ChooserAction {
    currentProTools,  // general chooser: waits for the Pro Tools session, then takes it
    currentLogicPro,  // general chooser: takes the Logic Pro project
    current,          // the other choosers: keeps the session as stored and closes
    open,
    createProTools,
    createLogicPro,
    printQueue,
    importQueue,
};

struct ChooserTile {
    ChooserAction action;
    QString label;
};

// What a chooser is built from: the stores as they stand, and the general chooser's own reads.
struct ChooserFacts {
    QString daw;
    bool isProtoolsRunning = false;
    bool protoolsSet = true;
    QString storedName;
    QString proToolsName;
    QString logicName;
};

QString chooserTitle(SessionChooserKind kind, const ChooserFacts &facts);
std::vector<ChooserTile> chooserTiles(SessionChooserKind kind, const ChooserFacts &facts);

// The chooser's dialog: title, close button and a column of tiles over a barrier that a press
// does not dismiss; Escape acts as the close button. The tiles are rebuilt from `build` when the
// dialog opens and whenever a tile action starts.
class SessionChooserDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 400;

    using Build = std::function<std::vector<ChooserTile>()>;
    using Act = std::function<void(ChooserAction)>;

    SessionChooserDialog(const QString &title, Build build, Act act, QWidget *parent = nullptr);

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
    Build build_;
    Act act_;
    QLabel *title_;
    QVBoxLayout *tileColumn_;
    bool closed_ = false;
};

} // namespace kavrin
