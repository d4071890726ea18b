#pragma once

#include "ui/controls/picker_menu.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;


namespace kavrin {

// One entry of a settings picker: the value it stands for and the text it shows.
template <typename T>
struct SettingsPickerItem {
    T value;
    QString label;
};

// The untyped body of SettingsPicker<T> (a Q_OBJECT class can't be a template): a caption, an
// optional info view after it, and a drop-down box over entries known by their place. It keeps
// nothing: it shows entry `currentIndex` (none when out of range) and reports a choice by index.
class SettingsPickerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 34;
    static constexpr qreal kBoxRadius = 10;
    static constexpr int kChevronSize = 11;
    static constexpr qreal kMenuRadius = 10;
    static constexpr int kBoxFontSize = 12;

    SettingsPickerWidget(const QString &label, QStringList itemLabels, int currentIndex,
                         std::function<void(int)> onChosen, int width, QWidget *tooltip = nullptr,
                         QWidget *parent = nullptr);

    // The width that shows the longest of `itemLabels` whole, within [minimum, maximum].
    static int widthFor(const QStringList &itemLabels, int minimum, int maximum);

    // The whole caption (the shown one may be cut with an ellipsis); an empty one takes no room.
    QString label() const { return label_; }
    QString shownCaption() const;
    QStringList itemLabels() const { return itemLabels_; }
    // -1 when the value is none of the entries: the box is empty.
    int currentIndex() const { return currentIndex_; }
    QString currentText() const;
    // Shows another entry (none when out of range); an open menu stays open.
    void setCurrentIndex(int index);

    QAbstractButton *box() const { return box_; }
    // The entries' menu while it is open.
    PickerMenu *openMenu() const { return menu_.data(); }
    // What a click on the box does: opens the menu just under it.
    void showMenu();
    // What choosing entry `index` in the menu does; an index of no entry is ignored.
    void choose(int index);

private:
    QString label_;
    QStringList itemLabels_;
    int currentIndex_;
    std::function<void(int)> onChosen_;
    QLabel *caption_;
    QAbstractButton *box_;
    QPointer<PickerMenu> menu_;
};

// A labelled drop-down over typed entries. It shows the label of the entry whose value equals
// `value` (an empty box when none does) and calls `onChanged` with the value of the entry chosen.
template <typename T>
class SettingsPicker : public SettingsPickerWidget {
public:
    SettingsPicker(const QString &label, const T &value, std::vector<SettingsPickerItem<T>> items,
                   std::function<void(const T &)> onChanged, int width, QWidget *tooltip = nullptr,
                   QWidget *parent = nullptr)
        : SettingsPickerWidget(label, labelsOf(items), indexOf(items, value),
                               [items, onChanged = std::move(onChanged)](int index) {
                                   if (onChanged) {
                                       onChanged(items[std::size_t(index)].value);
                                   }
                               },
                               width, tooltip, parent),
          items_(std::move(items)) {}

    const std::vector<SettingsPickerItem<T>> &items() const { return items_; }
    // Shows the entry of `value` (none when no entry has it), telling no one.
    void setValue(const T &value) { setCurrentIndex(indexOf(items_, value)); }

private:
    static QStringList labelsOf(const std::vector<SettingsPickerItem<T>> &items) {
        QStringList labels;
        for (const auto &item : items) {
            labels.append(item.label);
        }
        return labels;
    }
    static int indexOf(const std::vector<SettingsPickerItem<T>> &items, const T &value) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].value == value) {
                return int(i);
            }
        }
        return -1;
    }

    std::vector<SettingsPickerItem<T>> items_;
};

} // namespace kavrin
