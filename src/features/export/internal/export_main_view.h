#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "models/daw.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <tuple>

namespace kavrin {

struct AppContext;
class PrintsTable;

// The prints view of the Export screen: the empty states or the prints table. `fromRecall`
// (a recalled queued session) keeps the "Session Changed" prompt away.
class ExportMainView : public QWidget {
    Q_OBJECT
public:
    ExportMainView(AppContext &context, bool fromRecall, QWidget *parent = nullptr);
    ~ExportMainView() override;

    bool fromRecall() const { return fromRecall_; }
    PrintsTable *table() const { return table_; }
    // The cached answer of the Pro Tools language check; none before it came.
    std::optional<bool> warnsNotEnglish() const { return warnNotEnglish_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleBuild();
    void build();
    void layoutLayers();
    // Asked once per detected DAW and kept, as the view rebuilds on every print change.
    void refreshEnglishWarning(std::optional<RunningDaw> daw);
    void onCreateCustomPrint();
    void refreshSession();

    AppContext &context_;
    bool fromRecall_;
    Subscriptions subscriptions_;
    OncePerTurn buildSoon_{this, [this] { build(); }};
    PrintsTable *table_ = nullptr;

    QPointer<QWidget> emptyState_;
    // What the empty state was built for: the running DAWs, a reading under way, the warning.
    using EmptyStateKey = std::tuple<std::optional<RunningDaw>, bool, bool>;
    std::optional<EmptyStateKey> emptyStateKey_;
    QPointer<QWidget> prompt_;

    std::optional<bool> warnNotEnglish_;
    // Empty until checked once; then the running DAWs it was checked for.
    std::optional<std::optional<RunningDaw>> englishCheckedFor_;
    bool englishCheckRunning_ = false;
    // The view's own work (the print dialog it opened, the language check): it goes with the view.
    TaskScope scope_;
};

// Reads the Pro Tools session's tracks with their routing, and its location, into the export
// model. A failed read leaves the model's tracks and location as they were.
QCoro::Task<> initData(AppContext &context);

// The bus read over the export model's session tracks, for a session read without it: fills each
// track's input and output in Pro Tools. A read that fails is logged and leaves the tracks as
// they were; other DAWs read their routing with their tracks.
QCoro::Task<> readSessionRouting(AppContext &context);

} // namespace kavrin
