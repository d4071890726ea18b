#pragma once

#include "base/async/task_scope.h"
#include "features/session/session_needs.h"
#include "models/daw.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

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
    std::optional<RunningDaw> daw;
    bool isProtoolsRunning = false;
    bool protoolsSet = true;
    QString storedName;
    QString proToolsName;
    QString logicName;
};

QString chooserTitle(SessionChooserKind kind, const ChooserFacts &facts);
std::vector<ChooserTile> chooserTiles(SessionChooserKind kind, const ChooserFacts &facts);

// The pages a tile puts over the chooser.
enum class ChooserPage { printing, importQueue };

// What the chooser's flows ask of the widgets, where only a widget can act. `dialog` is the
// chooser itself: the model lets go of it once the chooser closed, so a flow that runs on after
// that asks its file over no window and reads no outputs. The rest is shown over the window
// whether or not the chooser is still there. A part left empty does nothing (a page that can't be
// shown fails as one without a window to show it in).
struct SessionChooserScreen {
    struct Dialog {
        // Closes the chooser (a route left, as its close button does).
        std::function<void()> close;
        // Out of sight while a page is on top, and back once it left.
        std::function<void(bool shown)> setShown;
        // The open dialog over the chooser for one session file with these extensions.
        std::function<QCoro::Task<std::optional<QString>>(QStringList extensions)> pickSession;
        // The DAW's outputs read, a failure shown over the chooser.
        std::function<QCoro::Task<>()> readOutputs;
    } dialog;
    // "Couldn't reach <daw>"; completes when it closes.
    std::function<QCoro::Task<>(QString dawName)> showTimeout;
    // Puts the page on the window and completes when it left.
    std::function<QCoro::Task<>(ChooserPage page)> pushPage;
};

// One session chooser without its widgets: the reads it is built from, its title and tiles, and
// the work of a tile (take the session, open a file, create one in either DAW, the queue pages),
// which ends in the stores, the chooser closed and, past a limit, the time-out notice.
//
// The work runs in the model's scope and holds the model while it runs: the chooser holds it only
// while it is up, and a tile's work goes on after the chooser closed (the session the user opened
// or made is still stored), as does the session read it starts beside its own wait.
class SessionChooserModel : public std::enable_shared_from_this<SessionChooserModel> {
public:
    static std::shared_ptr<SessionChooserModel> create(SessionNeeds needs, SessionChooserKind kind);
    ~SessionChooserModel();
    SessionChooserModel(const SessionChooserModel &) = delete;
    SessionChooserModel &operator=(const SessionChooserModel &) = delete;

    SessionChooserKind kind() const { return kind_; }

    // What the chooser reads before it shows: whether Pro Tools runs, and the session (Pro Tools)
    // or project (Logic Pro) open; the general chooser also the name each DAW shows. A read that
    // fails leaves the stores as they were.
    QCoro::Task<> readFacts();
    QString title() const;
    // The tiles as the stores hold them now.
    std::vector<ChooserTile> tiles() const;

    // The chooser shows on `screen`; until then, and once it closed, it counts as closed.
    void setScreen(SessionChooserScreen screen);
    void chooserClosed();
    bool isOpen() const { return open_; }

    // A tile tapped: its work starts in the model's scope, a failure shown as the app shows one.
    void tap(ChooserAction action);
    // The same work, awaited.
    QCoro::Task<> run(ChooserAction action);
    // How many pieces of work started here still run.
    std::weak_ptr<const int> work() const { return scope_.frames(); }

private:
    SessionChooserModel(SessionNeeds needs, SessionChooserKind kind);

    void closeChooser();
    QCoro::Task<std::optional<QString>> pickSession(QStringList extensions);
    QCoro::Task<> showTimeout(QString dawName);
    QCoro::Task<> pushOverChooser(ChooserPage page);
    QCoro::Task<> printQueue();
    // setSession's wait, then (with getOuts) the outputs while the chooser is up and a session was
    // stored, and the app to the front.
    QCoro::Task<> confirmSession(bool getOuts, std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // The bounded confirmSession beside a flow's own wait; it runs on after the flow ended.
    void confirmSessionBeside();

    // The flows behind "Open existing …" and "Create …" (session_flows.cpp).
    QCoro::Task<> openGeneral();
    QCoro::Task<> openNoDaw();
    QCoro::Task<> openLogicProChooser();
    QCoro::Task<> openAndWaitForLocalServer();
    QCoro::Task<> createProToolsNoLimit();
    QCoro::Task<> createProToolsWithDeadline();
    QCoro::Task<> createLogicProNoLimit(bool logSessionName);
    QCoro::Task<> createLogicProWithDeadline();
    QCoro::Task<> waitForLogicProject(bool logSessionName);
    QCoro::Task<> focusApp();

    SessionNeeds needs_;
    SessionChooserKind kind_;
    QString proToolsName_;
    QString logicName_;
    SessionChooserScreen screen_;
    bool open_ = false;
    // Last, so it is called off first when the model goes.
    TaskScope scope_;
};

} // namespace kavrin
