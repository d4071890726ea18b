#pragma once

#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace kavrin {

struct AppContext;

// The small delete alert: the title in bold over two centred buttons 140 wide, "Dismiss" and
// "Delete". A click outside or Escape dismisses.
class DeleteConfirmationDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 140;
    static constexpr int kTextWidth = 320;
    static constexpr int kPadding = 24;
    static constexpr qreal kRadius = 12;

    explicit DeleteConfirmationDialog(const QString &title, QWidget *parent = nullptr);
};

inline const QString kDeleteAudioFormatTitle = QStringLiteral("Do you want to delete this audio format?");

// Shows the alert on the root navigator and completes once it has closed. "Delete" runs
// `onDelete` and then closes it; true when that happened. False at once without a root navigator
// or an `anchor`.
QCoro::Task<bool> showDeleteConfirmationDialog(QWidget *anchor, AppContext &context, std::function<void()> onDelete,
                                               QString title = kDeleteAudioFormatTitle);

} // namespace kavrin
