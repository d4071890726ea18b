#pragma once

#include "features/batch/queue_panel.h"
#include "models/change_notifier.h"

#include <QCoroTask>

namespace kavrin {

struct AppContext;
struct ZeltaSessionExport;

// The chips of a queued export session's row: "<n> prints" (the selected ones), the location
// ("Session Folder", the custom directory's last part, "N/A") and the mix source ("N/A" without).
struct ExportChips {
    QString prints;
    QString location;
    QString route;
};
ExportChips exportChips(const ZeltaSessionExport &session);

// The queue of sessions waiting to be printed, above the Export screen's print list: "Print
// queue" queues the open session and prints them all, a row's recall brings its session back
// into the Export screen.
class BatchSessions : public QueuePanel {
    Q_OBJECT
public:
    static constexpr int kChipWidth = 200;

    explicit BatchSessions(AppContext &context, QWidget *parent = nullptr);

    // The open session joins the queue (taking its old place when queued already) and the
    // printing page shows the queue; the app is busy until that page leaves.
    QCoro::Task<> printQueue();
    // Opens the entry's session in its DAW and starts the Export module afresh with its data.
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
};

} // namespace kavrin
