#pragma once

#include "features/import/import_needs.h"
#include "models/import/import_failure.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace kavrin {

inline constexpr char importFailedTitle[] = "Import failed";
inline constexpr char importFailedNotificationTitle[] = "Zelta! import failed";

// The names that failed with one user message, each once, in the order they first failed.
struct ImportFailureGroup {
    QString message;
    QStringList names;

    bool operator==(const ImportFailureGroup &) const = default;
};

// The failures grouped by their humanized message, groups in the order their message first
// appeared. A failure without a name stands as "track"; one without an error is humanized from
// the empty text.
std::vector<ImportFailureGroup> groupImportFailures(const std::vector<ImportFailure> &failures);

// One block per group, "<names joined by ", ">:\n<message>", blocks separated by an empty line.
QString importFailedText(const std::vector<ImportFailureGroup> &groups);

// The report as a pop-up: a rounded card with the title, the text (plain, scrollable once it is
// long) and a centred "OK". A click outside the card closes it too.
class ImportFailedDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kTextWidth = 440;
    static constexpr int kMaxTextHeight = 320;
    static constexpr int kFontSize = 14;
    static constexpr int kPadding = 24;
    static constexpr int kButtonWidth = 120;
    static constexpr qreal kLineHeight = 1.3;
    static constexpr qreal kRadius = 10;

    explicit ImportFailedDialog(const QString &text, QWidget *parent = nullptr);

    QString text() const { return text_; }

private:
    QString text_;
};

// Reports an import's failures: nothing for an empty list. Otherwise a desktop notification
// ("Zelta! import failed", the first group's message, left on screen), the app brought to the
// front, then, while `anchor` lives, the dialog over the root navigator (or `anchor`'s own when
// there is no root), awaited until it closes.
QCoro::Task<> showImportFailedDialog(QWidget *anchor, ImportNeeds needs, std::vector<ImportFailure> failures);

} // namespace kavrin
