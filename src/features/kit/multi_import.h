#pragma once

#include "base/async/once_per_turn.h"
#include "features/kit/import_run.h"
#include "models/batch/zelta_session.h"
#include "models/change_notifier.h"
#include "ui/shell/queue_run_frame.h"
#include "ui/theme/apple_hig_theme.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace kavrin {

struct AppContext;

// How one session card looks.
struct SessionCardLook {
    QString chip;             // empty: no chip
    QColor chipColor;         // the chip's fill
    QColor background;
    std::optional<QColor> border; // 1 px; none: no border
};

SessionCardLook sessionCardLook(SessionCardState state, const AppleHigTheme &colors);
// "<n> tracks • <route>": the display name of the first route output, or "N/A".
QString sessionCardSubtitle(const ZeltaSessionImport &session);

// The multi-session import page: imports the queued import sessions one after another, with a
// card per session and a footer to stop, resume, go back or start anew.
class MultiImport : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadeWidth = QueueRunFrame::kShadeWidth;

    explicit MultiImport(AppContext &context, QWidget *parent = nullptr);
    ~MultiImport() override;

    const std::shared_ptr<MultiImportState> &state() const { return state_; }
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
    std::shared_ptr<MultiImportState> state_;
    Subscriptions subscriptions_;
    OncePerTurn rebuildSoon_{this, [this] { rebuild(); }};
    QWidget *sidebar_ = nullptr;
    QueueRunFrame frame_;
};

// One step row: a 20 px icon (a ring while the step runs, a green check once done, an empty circle
// otherwise), the title and, at the right, the description.
class MultiImportBatchProcessRow : public QWidget {
    Q_OBJECT
public:
    enum class Icon { ring, check, empty };

    MultiImportBatchProcessRow(const ImportProcessState &process, bool stopped, QWidget *parent = nullptr);
    Icon icon() const { return icon_; }

private:
    Icon icon_;
};

} // namespace kavrin
