#pragma once

#include "base/async/task_scope.h"
#include "features/settings/settings_needs.h"
#include "models/change_notifier.h"
#include "models/daw.h"
#include "ui/controls/pressable.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace kavrin {

struct InstrumentClass;
struct RouteOutput;
class InstrumentColorPickerView;
class InstrumentNotifier;

// The column widths the categories table's header and its rows share.
namespace categoryColumns {
inline constexpr int number = 20;
inline constexpr int category = 100;
inline constexpr int color = 56;
inline constexpr int instruments = 120;
inline constexpr int routing = 120;
inline constexpr int remove = 48;
} // namespace categoryColumns

// The row of the class at `index` of the working class list. `rebuild` is the hosting tab's
// rebuild; `anchor` the tab, on whose window the row's dialogs open. The row is an
// InstrumentCategoryRow; a host that reorders connects to its drag signals.
QWidget *instrumentCategory(const SettingsNeeds &needs, int index, std::function<void()> rebuild, QWidget *anchor);

// What a row's swatch shows under the colour style of the detected DAW (Logic Pro's when Logic Pro
// alone runs): the style's fixed colour, or the class's own.
quint32 categorySwatchColor(std::optional<RunningDaw> daw, const InstrumentNotifier &settings,
                            const InstrumentClass &instrumentClass);
// "1 instrument", otherwise "<n> instruments".
QString instrumentCountText(int count);

// The row's actions on the stores, each ending with `rebuild` where the row's behaviour says so.
// Opens the class's palette (closing every other) or closes it, in place, telling no store.
void handleExpand(const SettingsNeeds &needs, int index, const std::function<void()> &rebuild);
// Whether a typed name may become the class's id and name: not blank, and no other class's id or
// name ignoring case (ids must stay unique for replacement by id and the colour map).
bool isCategoryNameAllowed(const std::vector<InstrumentClass> &classes, int index, const QString &text);
// Sets id and name to the text when allowed; false (nothing changed) otherwise. Tells no store.
bool renameCategory(const SettingsNeeds &needs, int index, const QString &text);
// As the route picker opens: reads the DAW's outputs only with routing off and none loaded.
QCoro::Task<> loadCategoryRouteOutputs(SettingsNeeds needs, QWidget *anchor);
void chooseCategoryRoute(const SettingsNeeds &needs, int index, const RouteOutput &output,
                         const std::function<void()> &rebuild);
// Puts the class's types the catalogue lacks back into it (unsaved, untold), then removes the class.
void deleteCategory(const SettingsNeeds &needs, int index, const std::function<void()> &rebuild);

// The row's bin: secondary label colour, red while the pointer is over it; a click opens a menu
// whose one entry, "Delete category", calls `onDelete`.
class DeleteCategoryButton : public Pressable {
    Q_OBJECT
public:
    static constexpr int kIconSize = 15;
    static constexpr int kEntryHeight = 30;

    explicit DeleteCategoryButton(std::function<void()> onDelete, QWidget *parent = nullptr);

    // The menu while it is open.
    QWidget *openMenu() const { return menu_.data(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showMenu();

    std::function<void()> onDelete_;
    QPointer<QWidget> menu_;
};

// One category row: handle, name field, swatch, instrument count, route picker and bin over the
// class's palette. It follows the class store; a name edit changes the class in place.
class InstrumentCategoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedHeight = 53;
    static constexpr int kExpandedHeight = 173;

    InstrumentCategoryRow(const SettingsNeeds &needs, int index, std::function<void()> rebuild, QWidget *anchor);

    int index() const { return index_; }
    QWidget *dragHandle() const { return handle_; }
    QLineEdit *nameField() const { return name_; }
    QWidget *swatchCell() const { return swatch_; }
    QWidget *countCell() const { return count_; }
    QWidget *routePicker() const { return picker_; }
    DeleteCategoryButton *deleteButton() const { return delete_; }
    // Null until the class is first expanded.
    InstrumentColorPickerView *palette() const { return palette_; }
    // The height the row settles at (it animates there on the clock).
    int targetHeight() const { return target_; }
    // The swatch cell's circle and arrow as they are drawn now.
    quint32 swatchColor() const;
    bool arrowUp() const;
    QString countText() const;
    // The typed name is refused; it shows in the error colour until the field is left.
    bool nameRejected() const { return nameRejected_; }

    void refresh();

private:
    const InstrumentClass *instrumentClass() const;
    void onNameEdited(const QString &text);
    void onNameLeft();
    void styleName(bool error);
    void placePalette(bool logic);
    void setRowHeight(int height);

    SettingsNeeds needs_;
    int index_;
    std::function<void()> rebuild_;
    QPointer<QWidget> anchor_;
    QWidget *handle_ = nullptr;
    QLineEdit *name_ = nullptr;
    QWidget *swatch_ = nullptr;
    QWidget *count_ = nullptr;
    QWidget *picker_ = nullptr;
    QString pickerLabel_;
    DeleteCategoryButton *delete_ = nullptr;
    InstrumentColorPickerView *palette_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    bool nameRejected_ = false;
    int target_ = kCollapsedHeight;
    // Bumped by each new height animation, so an older one stops.
    int animation_ = 0;
    Subscriptions subscriptions_;
    // Its height animations: they go with the row.
    TaskScope scope_;
};

} // namespace kavrin
