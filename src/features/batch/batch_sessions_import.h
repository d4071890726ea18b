#pragma once

#include "base/async/task_scope.h"
#include "features/batch/queue_panel.h"
#include "models/change_notifier.h"

#include <QCoroTask>

namespace kavrin {

struct AppContext;

// The queue of sessions waiting to be imported, atop the Import home screen: "Import all" opens
// the batch import, a row's recall brings its session back into the track list.
class BatchSessionsImport : public QueuePanel {
    Q_OBJECT
public:
    explicit BatchSessionsImport(AppContext &context, QWidget *parent = nullptr);

    // The batch import page over this screen, until it closes.
    QCoro::Task<> importAll();
    // Opens the entry's session in its DAW and starts the Import module afresh with its tracks,
    // route outputs, switches, name and path.
    QCoro::Task<> recallSession(int index);
    void deleteSession(int index);
    void deleteAll();

protected:
    int queueLength() const override;
    QWidget *rowContent(int index) override;
    void actionPressed() override;
    void deleteAllPressed() override { deleteAll(); }
    void recallPressed(int index) override;
    void deletePressed(int index) override { deleteSession(index); }

private:
    AppContext &context_;
    Subscriptions subscriptions_;
    // "Import all": it goes with the panel.
    TaskScope scope_;
};

} // namespace kavrin
