#pragma once

#include "features/batch/batch_needs.h"
#include "features/batch/queue_panel.h"

namespace kavrin {

struct ZeltaSessionExport;

// The chips of a queued export session's row: "<n> prints" (the selected ones), the location
// ("Session Folder", the custom directory's last part, "N/A") and the mix source ("N/A" without).
struct ExportChips {
    QString prints;
    QString location;
    QString route;
};
ExportChips exportChips(const ZeltaSessionExport &session);

// The queue of sessions waiting to be printed, above the Export screen's print list: the queue
// panel with the export driver. "Print queue" queues the open session and prints them all, a
// row's recall brings its session back into the Export screen.
class BatchSessions : public QueuePanel {
    Q_OBJECT
public:
    static constexpr int kChipWidth = 200;

    explicit BatchSessions(BatchNeeds needs, QWidget *parent = nullptr);
};

} // namespace kavrin
