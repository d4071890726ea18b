#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "models/export/export_category.h"
#include "ui/controls/row_lift.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class ExportCategoryRow;
class ZeltaTextButton;

// Where a dragged row lands: `gap` is the place between rows the drop points at (0 above the
// first row, n below the last), counted before the row is taken out; the result is its index once
// taken out, so a downward move lands one lower than the gap it was dropped into.
int reorderTarget(int from, int gap);

// The export categories page: a card over the Export screen that edits the working copy
// (tempExportCategoriesProvider) and stores it only on "Confirm".
class ExportSettingsRoutePage : public QWidget {
    Q_OBJECT
public:
    explicit ExportSettingsRoutePage(AppContext &context, QWidget *parent = nullptr);

    // Takes the page off its navigator when it is still the route on top there.
    void closePage();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The page's content: the back arrow and title, the preset card, the categories table and the
// Cancel and Confirm buttons.
class CustomizeExportSettingsDialog : public QWidget {
    Q_OBJECT
public:
    CustomizeExportSettingsDialog(AppContext &context, std::function<void()> back, QWidget *parent = nullptr);

    // Brings the rows and the preset name up to date with the working copy.
    void rebuild();
    // Moves the row at `from` into the gap `gap` (as a drop reports it).
    void dropRow(int from, int gap);
    // The row's place in the working copy, or -1.
    int indexOf(const ExportCategoryRow *row) const;
    // The gap between rows at a point of the rows' box.
    int gapAt(int y) const;
    void showDropGap(std::optional<int> gap);
    QWidget *rowsBox() const { return rowsBox_; }

private:
    void addCategory();
    void openPresetMenu();

    AppContext &context_;
    std::shared_ptr<ExportLocalData> working_;
    Subscriptions subscriptions_;
    QWidget *rowsBox_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    QWidget *dropLine_ = nullptr;
    QLabel *presetName_ = nullptr;
    QWidget *presetBox_ = nullptr;
    // Rows by category, so a redraw keeps the row (and its name field) of a category it still has.
    std::map<const ExportCategory *, QPointer<ExportCategoryRow>> rows_;
    // The page's own work (a preset opened or saved): it goes with the page.
    TaskScope scope_;
};

// One category: drag handle, name field, routing source picker and delete button.
class ExportCategoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 53;

    ExportCategoryRow(AppContext &context, std::shared_ptr<ExportCategory> category,
                      CustomizeExportSettingsDialog *page, QWidget *parent);

    const std::shared_ptr<ExportCategory> &category() const { return category_; }
    QLineEdit *nameField() const { return name_; }
    QWidget *handle() const { return handle_; }
    bool isDragged() const { return lift_.isLifted(); }
    void setDragged(bool dragged);
    // How far the row is raised: 0 resting, 1 fully raised while dragged.
    qreal lift() const { return lift_.lift(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<ExportCategory> category_;
    QLineEdit *name_ = nullptr;
    QWidget *handle_ = nullptr;
    RowLift lift_;
};

} // namespace kavrin
