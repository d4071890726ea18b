#pragma once

#include "features/batch/batch_needs.h"
#include "features/batch/queue_panel.h"

#include <QCoroTask>

namespace kavrin {

// The queue of sessions waiting to be imported, atop the Import home screen: the queue panel with
// the import driver. "Import all" opens the batch import, a row's recall brings its session back
// into the track list.
class BatchSessionsImport : public QueuePanel {
    Q_OBJECT
public:
    explicit BatchSessionsImport(BatchNeeds needs, QWidget *parent = nullptr);

    // The batch import page over this screen, until it closes.
    QCoro::Task<> importAll();

private:
    BatchNeeds needs_;
};

} // namespace kavrin
