/*
 * Builds a styled popup menu whose numbered entries report their number through one signal.
 * Choices, headings and commands are plain actions of the menu, and nested pickers are children
 * with their own numbering and signal. Entries are added first; showing the menu under a widget
 * also arranges its deletion.
 */
#include "ui/controls/picker_menu.h"

#include "ui/controls/zelta_menu.h"

#include <QAction>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

const char *const kChoiceProperty = "pickerChoice";

} // namespace

PickerMenu::PickerMenu(const QString &name, QWidget *parent, Look look) : QMenu(parent), look_(std::move(look)) {
    setObjectName(name);
    applyZeltaMenuLook(this);
    QString extra = look_.style;
    if (look_.itemHeight > 0) {
        extra += u"QMenu::item { min-height: %1px; padding-top: 0; padding-bottom: 0; }"_s.arg(look_.itemHeight);
    }
    // Appended after the shared rules, so that at equal weight these win.
    if (!extra.isEmpty()) {
        setStyleSheet(styleSheet() + extra);
    }
}

QAction *PickerMenu::addChoice(const QString &label, bool current, const QIcon &icon) {
    QAction *action = addAction(icon, label);
    // Counts choices alone: with a heading, A, a command and B, A is 0 and B is 1.
    const int index = choices_++;
    action->setProperty(kChoiceProperty, index);
    if (look_.ticks) {
        action->setCheckable(true);
        action->setChecked(current);
    }
    connect(action, &QAction::triggered, this, [this, index] { emit chosen(index); });
    return action;
}

QAction *PickerMenu::addHeading(const QString &text) {
    QAction *heading = addAction(text);
    heading->setEnabled(false);
    return heading;
}

QAction *PickerMenu::addCommand(const QIcon &icon, const QString &label, std::function<void()> run) {
    return addAction(icon, label, this, std::move(run));
}

PickerMenu *PickerMenu::addPicker(const QIcon &icon, const QString &label, const QString &name, Look look) {
    auto *sub = new PickerMenu(name, this, std::move(look));
    sub->setTitle(label);
    sub->setIcon(icon);
    addMenu(sub);
    return sub;
}

int PickerMenu::currentChoice() const {
    for (const QAction *action : actions()) {
        // The property tells a ticked choice from another checked entry. Without ticks no choice
        // is checkable, so the answer is -1 even if one was added as current.
        if (action->isChecked() && action->property(kChoiceProperty).isValid()) {
            return action->property(kChoiceProperty).toInt();
        }
    }
    return -1;
}

void PickerMenu::popupUnder(const QWidget *anchor, int gap, int minimumWidth) {
    if (minimumWidth > 0) {
        setMinimumWidth(minimumWidth);
    }
    deleteWhenHidden();
    popup(anchor->mapToGlobal(QPoint(0, anchor->height() + gap)));
}

// The unique connection makes a second call harmless.
void PickerMenu::deleteWhenHidden() {
    // Deferred: the chosen entry's handler runs after the menu has hidden.
    connect(this, &QMenu::aboutToHide, this, &QObject::deleteLater, Qt::UniqueConnection);
}

// The pointer clears itself when the menu is deleted, so a menu already gone is skipped.
void PickerMenu::closeOpen(const QPointer<PickerMenu> &menu) {
    if (menu) {
        menu->close();
    }
}

} // namespace kavrin
