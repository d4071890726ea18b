#pragma once

#include "core/async/once_per_turn.h"
#include "core/models/change_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;

namespace kavrin {

struct AppContext;
class CategoryList;

// Appends a class "Custom" (numbered when taken) in the new-category colour.
void addCategory(AppContext &access);
// Moves the class dragged from `oldIndex` to the place before `insertionIndex` (both counted
// before the move) and re-orders the import list by the new class order.
void moveCategory(AppContext &access, int oldIndex, int insertionIndex);

// The preset picker: the caption over a box with the preset's name (a dim "Default" for none)
// that opens the preset menu.
class PresetPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kBoxSize{190, 34};

    PresetPicker(AppContext &access, QWidget *context, QWidget *parent = nullptr);

    QAbstractButton *box() const { return box_; }
    // The text the box shows and whether it is dimmed.
    QString shownName() const;
    bool isDim() const;
    QMenu *openMenu() const { return menu_.data(); }
    void showMenu();

private:
    AppContext &access_;
    QWidget *context_;
    QAbstractButton *box_;
    QPointer<QMenu> menu_;
};

// The "Import track" tab. It rebuilds its body, keeping the scroll position, once per turn
// whenever the class store, the utility store or the import settings store notifies.
class ImportTrackTab : public QWidget {
    Q_OBJECT
public:
    ImportTrackTab(AppContext &access, std::function<void()> rebuild, QWidget *context, QWidget *parent = nullptr);
    ~ImportTrackTab() override;

    CategoryList *categoryList() const { return list_; }
    QScrollArea *scrollArea() const { return scroll_; }

private:
    void buildBody();
    QWidget *presetCard();
    QWidget *categoriesCard();
    QWidget *processingRow();

    AppContext &access_;
    std::function<void()> rebuild_;
    QWidget *context_;
    OncePerTurn rebuildBody_;
    std::vector<std::pair<std::weak_ptr<ChangeNotifier>, ChangeNotifier::ListenerId>> listening_;
    QWidget *body_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    CategoryList *list_ = nullptr;
};

} // namespace kavrin
