/*
 * Provides the Cancel and Confirm buttons of a settings page and closes the page that contains
 * them. The page is found by climbing the parents to the widget directly under a Navigator, and it
 * is popped only while it is the top route. Confirm first awaits the confirm sequence.
 */
#include "features/settings/internal/view/controls/cancel_save.h"

#include "features/settings/internal/settings_actions/confirm_sequence.h"
#include "features/settings/settings_needs.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

// The starting widget counts too, so a route passed in returns itself; outside a navigator the
// result is null.
QWidget *ownRoute(QWidget *inside) {
    for (QWidget *widget = inside; widget != nullptr; widget = widget->parentWidget()) {
        if (qobject_cast<Navigator *>(widget->parentWidget()) != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

bool closeOwnRoute(QWidget *route) {
    if (route == nullptr) {
        return false;
    }
    auto *navigator = qobject_cast<Navigator *>(route->parentWidget());
    // pop() takes whatever is on top, so without this test a covered page would close the route
    // above it.
    if (navigator == nullptr || navigator->top().widget != route) {
        return false;
    }
    return navigator->pop();
}

CancelSave::CancelSave(const SettingsNeeds &needs, QWidget *parent) : QWidget(parent), needs_(needs) {
    setObjectName(u"cancelSave"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch();
    cancel_ = new ZeltaTextButton(u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                  [this] { cancel(); }, this);
    cancel_->setObjectName(u"settingsCancel"_s);
    cancel_->setFixedSize(kButtonSize);
    confirm_ = new ZeltaTextButton(u"Confirm"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                   [this] { startOwned(scope_, needs_.errorPresenter, confirm()); }, this);
    confirm_->setObjectName(u"settingsConfirm"_s);
    confirm_->setFixedSize(kButtonSize);
    row->addWidget(cancel_);
    row->addWidget(confirm_);
}

void CancelSave::cancel() { closeOwnRoute(ownRoute(this)); }

// A failure in the sequence leaves through the co_await, so the closing line is skipped and the
// page stays.
QCoro::Task<> CancelSave::confirm() {
    // A page that went while the sequence ran ends the work with it, at the guard.
    co_await scope_.guard(runConfirmSequence(needs_));
    // The page may have been closed, or covered, meanwhile: then nothing else is.
    closeOwnRoute(ownRoute(this));
}

} // namespace kavrin
