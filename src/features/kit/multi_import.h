#pragma once

#include "features/kit/import_run.h"
#include "features/kit/queue_page.h"
#include "models/batch/zelta_session.h"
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

// The multi-session import page: the queue page with the import driver. Imports the queued import
// sessions one after another, with a card per session and a footer to stop, resume, go back or
// start anew.
class MultiImport : public QueuePage {
    Q_OBJECT
public:
    explicit MultiImport(AppContext &context, QWidget *parent = nullptr);

    const std::shared_ptr<MultiImportState> &state() const { return state_; }

private:
    MultiImport(AppContext &context, std::shared_ptr<MultiImportState> state, QWidget *parent);

    std::shared_ptr<MultiImportState> state_;
};

// One step row: a 20 px icon (a ring while the step runs, a green check once done, a dash once
// skipped, a red cross once failed, an empty circle otherwise), the title and, at the right, the
// description; a skipped or failed step says why under its title.
class MultiImportBatchProcessRow : public QWidget {
    Q_OBJECT
public:
    enum class Icon { ring, check, skipped, failed, empty };

    MultiImportBatchProcessRow(const ImportProcessState &process, bool stopped, QWidget *parent = nullptr);
    Icon icon() const { return icon_; }

private:
    Icon icon_;
};

} // namespace kavrin
