#pragma once

#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace kavrin {

struct AppContext;
class NavigatorKey;

struct ConfirmationTexts {
    QString title;
    // Shown as plain text: a name in it never becomes markup.
    QString message;
    QString cancelLabel = QStringLiteral("Cancel");
    QString confirmLabel = QStringLiteral("Confirm");
    int titlePointSize = 22;
};

// A small alert: the title, the message and two `sm` buttons 100 wide, "Cancel" (secondary) and
// the confirming one (primary). A click outside or Escape is Cancel.
class ConfirmationDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 100;
    static constexpr int kTextWidth = 360;
    static constexpr int kPadding = 24;
    static constexpr qreal kRadius = 12;

    explicit ConfirmationDialog(const ConfirmationTexts &texts, QWidget *parent = nullptr);
};

// Shows the alert on the root navigator and completes when it has closed: true when the user
// confirmed. False at once when there is no root navigator or `anchor` is gone.
QCoro::Task<bool> showConfirmationDialog(QWidget *anchor, NavigatorKey &root, ConfirmationTexts texts);
QCoro::Task<bool> showConfirmationDialog(QWidget *anchor, AppContext &context, ConfirmationTexts texts);

} // namespace kavrin
