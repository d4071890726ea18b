#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "features/settings/settings_needs.h"
#include "models/change_notifier.h"
#include "ui/controls/picker_menu.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace kavrin {

class CategoryList;
class SettingsToggle;
template <typename T>
class SettingsPicker;

// Appends a class "Custom" (numbered when taken) in the new-category colour.
void addCategory(const SettingsNeeds &needs);
// Moves the class dragged from `oldIndex` to the place before `insertionIndex` (both counted
// before the move) and re-orders the import list by the new class order.
void moveCategory(const SettingsNeeds &needs, int oldIndex, int insertionIndex);

// The preset picker: the caption over a box with the preset's name (a dim "Default" for none)
// that opens the preset menu.
class PresetPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kBoxSize{190, 34};

    PresetPicker(const SettingsNeeds &needs, QWidget *anchor, QWidget *parent = nullptr);

    QAbstractButton *box() const { return box_; }
    // The text the box shows and whether it is dimmed.
    QString shownName() const;
    bool isDim() const;
    PickerMenu *openMenu() const { return menu_.data(); }
    void showMenu();
    // Takes up the store's preset name.
    void refresh();

private:
    SettingsNeeds needs_;
    QWidget *anchor_;
    QAbstractButton *box_;
    QPointer<PickerMenu> menu_;
    // A preset opened or saved from the menu: it goes with the picker.
    TaskScope scope_;
};

// The "Import track" tab. Built once; whenever the class store, the utility store or the import
// settings store notifies, or one of its controls changed something, it updates its controls and
// rows in place on the next turn, so focus, typing, open menus and animations stay.
class ImportTrackTab : public QWidget {
    Q_OBJECT
public:
    ImportTrackTab(const SettingsNeeds &needs, QWidget *anchor, QWidget *parent = nullptr);
    ~ImportTrackTab() override;

    CategoryList *categoryList() const { return list_; }
    QScrollArea *scrollArea() const { return scroll_; }

private:
    void buildBody();
    void sync();
    QWidget *presetCard();
    QWidget *categoriesCard();
    QWidget *processingRow(QWidget *parent);

    SettingsNeeds needs_;
    QWidget *anchor_;
    OncePerTurn syncSoon_;
    std::function<void()> changed_;
    Subscriptions subscriptions_;
    QScrollArea *scroll_ = nullptr;
    CategoryList *list_ = nullptr;
    PresetPicker *preset_ = nullptr;
    SettingsToggle *strip_ = nullptr;
    SettingsToggle *stereo_ = nullptr;
    SettingsPicker<QString> *naming_ = nullptr;
    SettingsPicker<QString> *colorStyle_ = nullptr;
    bool colorStyleLogic_ = false;
    QHBoxLayout *processingLine_ = nullptr;
    // The tab's saves and overlays: they go with the tab.
    TaskScope scope_;
};

} // namespace kavrin
