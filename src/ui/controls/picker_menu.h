#pragma once

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>

namespace kavrin {

// How a picker's entries differ from the shared popup look.
struct PickerMenuLook {
    // A fixed entry height with no vertical padding; 0 keeps the shared padding.
    int itemHeight = 0;
    // Rules laid over the shared look.
    QString style;
    // Whether choices show a tick: the current one is ticked.
    bool ticks = false;
};

// The drop-down every picker of the app opens: a menu in the popup look holding choices (each
// known by its place among the choices, the current one ticked where the picker shows ticks),
// greyed headings, commands and nested pickers. Opened with `popupUnder` it deletes itself once
// hidden, so each opening starts afresh.
class PickerMenu : public QMenu {
    Q_OBJECT
public:
    using Look = PickerMenuLook;

    PickerMenu(const QString &name, QWidget *parent, Look look = {});

    // Choice number `choiceCount()` before the call; choosing it emits `chosen` with that number.
    QAction *addChoice(const QString &label, bool current = false, const QIcon &icon = {});
    // A greyed line that can't be chosen.
    QAction *addHeading(const QString &text);
    // An entry that runs `run` when chosen; `run` is dropped with the menu.
    QAction *addCommand(const QIcon &icon, const QString &label, std::function<void()> run);
    // A sub-menu in the same look, its entry shown with `icon`.
    PickerMenu *addPicker(const QIcon &icon, const QString &label, const QString &name, Look look = {});

    int choiceCount() const { return choices_; }
    // The choice ticked as current, -1 for none.
    int currentChoice() const;

    // Shows the menu with its top-left corner `gap` below the bottom-left of `anchor`, at least as
    // wide as `minimumWidth`. It deletes itself once hidden.
    void popupUnder(const QWidget *anchor, int gap = 0, int minimumWidth = 0);
    // For a menu its owner shows elsewhere: it deletes itself once hidden.
    void deleteWhenHidden();
    // Closes the menu a control still shows before it opens another, so it never shows two.
    static void closeOpen(const QPointer<PickerMenu> &menu);

signals:
    void chosen(int index);

private:
    Look look_;
    int choices_ = 0;
};

} // namespace kavrin
