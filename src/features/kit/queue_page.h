#pragma once

#include "base/async/once_per_turn.h"
#include "models/change_notifier.h"
#include "ui/shell/queue_run_frame.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace kavrin {

struct AppContext;
struct AppleHigTheme;
class QueuePage;

// What one queue page works through, import or export: its names, the queue store and the run it
// shows, a card per queued session, the run's footer and what "Start new" clears. The page owns
// its driver.
class QueuePageDriver {
public:
    virtual ~QueuePageDriver() = default;

    // The page's object name and its footer's.
    virtual QString pageName() const = 0;
    virtual QString footerName() const = 0;
    // Calls `changed` on every change of the queue store or of the run.
    virtual void watch(Subscriptions &subscriptions, std::function<void()> changed) = 0;
    // The page stands: the run shows its failures on it through `showFailure`.
    virtual void attach(QWidget *page, std::function<void(const QString &)> showFailure) = 0;
    // After the page's first build: the run starts on a later turn, unless one goes already.
    virtual void start(QWidget *page) = 0;
    // A step of the run is left to do and the run is not stopped.
    virtual bool working() const = 0;
    virtual int queueLength() const = 0;
    virtual QWidget *card(QueuePage &page, int index, QWidget *host) = 0;
    // The footer; "Back" is the page's, and the primary button starts anew through `startNew`.
    virtual QueueFooter footer(const AppleHigTheme &colors, std::function<void()> startNew) const = 0;
    // A run is going or waiting for its turn.
    virtual bool runLive() const = 0;
    // The page is left or goes: what runs goes on as its run allows.
    virtual void leave(const QWidget *page) = 0;
    // "Start new" with no run live, the page left: clears what the run worked on and starts the
    // module afresh, which may close the page.
    virtual void startNew(QWidget *page) = 0;
};

// A page that works through a queue of sessions, the import's or the export's by its driver: a card
// per session and a footer to stop, resume, go back or start anew, beside the sidebar, which a
// shade covers while the run works outside the shell.
class QueuePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadeWidth = QueueRunFrame::kShadeWidth;

    QueuePage(AppContext &context, std::unique_ptr<QueuePageDriver> driver, QWidget *parent = nullptr);
    ~QueuePage() override;

    // Builds the cards and the footer again on the next turn of the event loop.
    void scheduleRebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Whether the page stands in the shell is known only once it is placed.
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void buildCards();
    void buildFooter();
    void placeShade();
    void pressBack();
    void pressStartNew();

    AppContext &context_;
    std::unique_ptr<QueuePageDriver> driver_;
    Subscriptions subscriptions_;
    OncePerTurn rebuildSoon_{this, [this] { rebuild(); }};
    QueueRunFrame frame_;
};

} // namespace kavrin
