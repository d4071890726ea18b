#pragma once

#include "base/async/once_per_turn.h"
#include "models/change_notifier.h"
#include "ui/shell/queue_run_frame.h"

#include <QWidget>

#include <memory>

class QHBoxLayout;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class ExportedPrintsState;

// The printing page: bounces the queued export sessions one after another, with a card per session
// and a footer to stop, resume, go back or start anew. It watches the run it shows; leaving it
// leaves the run going.
class ExportedPrints : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadeWidth = QueueRunFrame::kShadeWidth;

    // `queueMode` is kept for the callers' sake: the page prints the whole queue either way.
    explicit ExportedPrints(AppContext &context, bool queueMode = true, QWidget *parent = nullptr);
    ~ExportedPrints() override;

    bool queueMode() const { return queueMode_; }
    const std::shared_ptr<ExportedPrintsState> &state() const { return state_; }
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
    bool queueMode_;
    std::shared_ptr<ExportedPrintsState> state_;
    // How the run tells this page apart from one that followed it.
    int page_ = 0;
    Subscriptions subscriptions_;
    OncePerTurn rebuildSoon_{this, [this] { rebuild(); }};
    QueueRunFrame frame_;
};

} // namespace kavrin
