#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "features/routing/routing_needs.h"
#include "models/change_notifier.h"

#include <QCoroTask>
#include <QWidget>

namespace kavrin {

class RoutingInstrumentList;

// Where the import list's "Set routing outputs" leads: every track with its destination, given by
// its class when the page comes up and changed by hand per row or for a selection; then the
// session is imported or queued. The tracks are the store's own, so every edit lands there.
class RoutingPage : public QWidget {
    Q_OBJECT
public:
    explicit RoutingPage(RoutingPageNeeds needs, QWidget *parent = nullptr);

    RoutingInstrumentList *list() const { return list_; }
    RoutingActionButtons *actionButtons() const { return actions_; }
    // Whether the class assignment is waiting or running now.
    bool assigning() const { return assigning_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // One assignment at a time; it starts as the page comes up and each time it is on top again.
    void startAssignment();
    QCoro::Task<> assign();
    void rebuild();

    RoutingPageNeeds needs_;
    Subscriptions subscriptions_;
    QWidget *work_;
    RoutingInstrumentList *list_;
    RoutingActionButtons *actions_;
    OncePerTurn rebuildSoon_{this, [this] { rebuild(); }};
    bool assigning_ = false;
    // The page's class assignment: it goes with the page, its wait for the outputs at once.
    TaskScope scope_;
};

} // namespace kavrin
