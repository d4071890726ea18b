#pragma once

#include "features/kit/queue_page.h"

#include <memory>

namespace kavrin {

struct AppContext;
class ExportedPrintsState;

// The printing page: the queue page with the print driver. Bounces the queued export sessions one
// after another, with a card per session and a footer to stop, resume, go back or start anew. It
// watches the run it shows; leaving it leaves the run going.
class ExportedPrints : public QueuePage {
    Q_OBJECT
public:
    // `queueMode` is kept for the callers' sake: the page prints the whole queue either way.
    explicit ExportedPrints(AppContext &context, bool queueMode = true, QWidget *parent = nullptr);

    bool queueMode() const { return queueMode_; }
    const std::shared_ptr<ExportedPrintsState> &state() const { return state_; }

private:
    ExportedPrints(AppContext &context, bool queueMode, std::shared_ptr<ExportedPrintsState> state, QWidget *parent);

    bool queueMode_;
    std::shared_ptr<ExportedPrintsState> state_;
};

} // namespace kavrin
