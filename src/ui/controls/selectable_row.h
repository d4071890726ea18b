#pragma once

#include "ui/controls/pressable.h"

#include <QString>

namespace kavrin {

// A row of a list that the keyboard works as the pointer does. Tab reaches it; Space, Enter and
// Return tap it with the modifiers held (Shift and Cmd extend the selection as with the pointer);
// Up and Down move to the neighbouring row of the same kind, which scrolls into view; the menu
// key opens the row's menu. Assistive technology hears a check box named after the row, checked
// while the row is selected. Subclasses paint it all, the ring of focusRingShown() too.
class SelectableRow : public Pressable {
    Q_OBJECT
public:
    explicit SelectableRow(QWidget *parent = nullptr);

    // What the row stands for, for assistive technology, and whether it is selected now.
    void describe(const QString &name, const QString &description, bool selected);

protected:
    // A tap from the keyboard or from assistive technology's press.
    virtual void tap(Qt::KeyboardModifiers modifiers) = 0;
    // The menu key; rows without a menu ignore it.
    virtual void openMenu() {}

    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override {}
    // Up and Down: the focus moves to the row above or below among its siblings.
    virtual void moveToNeighbour(int step);
};

} // namespace kavrin
