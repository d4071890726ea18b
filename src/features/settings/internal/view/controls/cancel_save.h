#pragma once

#include "base/async/task_scope.h"
#include "features/settings/settings_needs.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace kavrin {

class ZeltaTextButton;

// The page route (a full page of a navigator) that holds `inside`, or null.
QWidget *ownRoute(QWidget *inside);
// Pops `route` when it is still the top route of its navigator; a route already gone, or one
// with another route over it, closes nothing. True when it popped.
bool closeOwnRoute(QWidget *route);

// The right-aligned "Cancel" / "Confirm" pair (109 x 30 each) at the foot of the settings tabs.
// Cancel only closes the page; Confirm runs the confirm sequence and then closes the page, and
// only that page, when it is still shown.
class CancelSave : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kButtonSize{109, 30};

    explicit CancelSave(const SettingsNeeds &needs, QWidget *parent = nullptr);

    ZeltaTextButton *cancelButton() const { return cancel_; }
    ZeltaTextButton *confirmButton() const { return confirm_; }

    // What a click on each does. confirm() completes once the sequence ran and the page closed;
    // it fails, leaving the page open, when the sequence fails.
    void cancel();
    QCoro::Task<> confirm();

private:
    SettingsNeeds needs_;
    ZeltaTextButton *cancel_;
    ZeltaTextButton *confirm_;
    // "Confirm": it goes with the page.
    TaskScope scope_;
};

} // namespace kavrin
