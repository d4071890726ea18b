/*
 * Gives list rows their keyboard handling and their accessible state. The tapping keys and the
 * button's clicked signal both lead to the subclass's tap, while the arrow keys look up a sibling
 * row and hand it the focus. The checked state mirrors the selection and is set through describe,
 * not by a tap.
 */
#include "ui/controls/selectable_row.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollArea>

#include <algorithm>

namespace kavrin {

SelectableRow::SelectableRow(QWidget *parent) : Pressable(parent) {
    keepCheckedForOwner();
    // The keyboard taps through keyPressEvent; this is assistive technology's press.
    connect(this, &QAbstractButton::clicked, this, [this] { tap(QGuiApplication::keyboardModifiers()); });
}

void SelectableRow::describe(const QString &name, const QString &description, bool selected) {
    if (accessibleName() != name) {
        setAccessibleName(name);
    }
    if (accessibleDescription() != description) {
        setAccessibleDescription(description);
    }
    setOwnerChecked(selected);
}

void SelectableRow::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat()) {
            // Keypad Enter carries a modifier of its own; removing it makes that key tap like the
            // main Enter, with Shift and the others kept.
            tap(event->modifiers() & ~Qt::KeypadModifier);
        }
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveToNeighbour(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_Menu:
        openMenu();
        event->accept();
        return;
    default:
        Pressable::keyPressEvent(event);
    }
}

void SelectableRow::moveToNeighbour(int step) {
    QWidget *list = parentWidget();
    if (list == nullptr) {
        return;
    }
    std::vector<SelectableRow *> rows;
    for (SelectableRow *row : list->findChildren<SelectableRow *>(Qt::FindDirectChildrenOnly)) {
        // Comparing meta objects demands exactly this row's class, so other kinds of row in the
        // same parent are passed over, as are hidden ones.
        if (row->isVisible() && row->metaObject() == metaObject()) {
            rows.push_back(row);
        }
    }
    // Children come in the order they were added, which need not be their order on screen.
    std::sort(rows.begin(), rows.end(), [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
    const auto self = std::find(rows.begin(), rows.end(), this);
    const std::ptrdiff_t at = (self - rows.begin()) + step;
    // No wrapping: Up on the first of three rows gives -1, Down on the last gives 3, and both keep
    // the focus where it is.
    if (self == rows.end() || at < 0 || at >= std::ptrdiff_t(rows.size())) {
        return;
    }
    SelectableRow *next = rows[std::size_t(at)];
    for (QWidget *up = list; up != nullptr; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            // Only the nearest scroll area around the list is moved.
            area->ensureWidgetVisible(next, 0, 0);
            break;
        }
    }
    // As Tab would: the ring shows.
    next->setFocus(Qt::TabFocusReason);
}

} // namespace kavrin
