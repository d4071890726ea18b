/*
 * Walks the parent chain above a widget, starting at its parent, so an InShell does not count as
 * inside itself.
 */
#include "ui/shell/in_shell.h"

namespace kavrin {

InShell::InShell(QWidget *parent) : QWidget(parent) {}

bool InShell::of(const QWidget *context) {
    for (const QWidget *widget = context != nullptr ? context->parentWidget() : nullptr;
         widget != nullptr; widget = widget->parentWidget()) {
        if (qobject_cast<const InShell *>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace kavrin
