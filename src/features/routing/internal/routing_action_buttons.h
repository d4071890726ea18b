#pragma once

#include "base/async/task_scope.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

namespace kavrin {

struct AppContext;
class ZeltaTextButton;

// The routing page's foot: "Previous: import tracks" on the left; "Clear", "Add to queue" and
// "Import" on the right. It works on the store's own track list. It still takes the context: each
// press goes through kit's queueing, clearing or batch-import flows, which take it whole.
class RoutingActionButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    explicit RoutingActionButtons(AppContext &context, QWidget *parent = nullptr);

    // Takes up what the tracks allow now ("Add to queue" needs a processed track).
    void refresh();

    ZeltaTextButton *previousButton() const { return previous_; }
    ZeltaTextButton *clearButton() const { return clear_; }
    ZeltaTextButton *addToQueueButton() const { return addToQueue_; }
    ZeltaTextButton *importButton() const { return import_; }

    // The actions as a press runs them; each completes when its work is done. A press while one of
    // them runs is ignored, so a slow Logic Pro read never queues or opens twice.
    QCoro::Task<> addToQueue();
    QCoro::Task<> importSession();

private:
    AppContext &context_;
    ZeltaTextButton *previous_;
    ZeltaTextButton *clear_;
    ZeltaTextButton *addToQueue_;
    ZeltaTextButton *import_;
    std::weak_ptr<char> running_;
    // The pressed action: it goes with the page, a queueing under way left to finish unseen.
    TaskScope scope_;
};

} // namespace kavrin
