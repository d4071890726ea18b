#pragma once

#include "base/async/task_scope.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace kavrin {

class HoverIconButton;
class PrintModel;
class PrintsTable;
class ZeltaCheckbox;

namespace printsTable {
class ColumnRow;
class OneLineLabel;
class TypeButton;
class ModeBadge;
} // namespace printsTable

// One print's row of the prints table and, under it, its breakdown while that is open.
class PrintItem : public QWidget {
public:
    PrintItem(PrintsTable &table, std::shared_ptr<PrintModel> print);

    const std::shared_ptr<PrintModel> &print() const { return print_; }

    // Every cell from the print as it is now; cells that show the same thing are left alone.
    void refresh(bool breakdownOpen);

private:
    void setBreakdownOpen(bool open);
    void animate(int from, int to);
    QWidget *buildBreakdown();

    PrintsTable &table_;
    std::shared_ptr<PrintModel> print_;
    printsTable::ColumnRow *row_ = nullptr;
    HoverIconButton *expand_ = nullptr;
    ZeltaCheckbox *checkbox_ = nullptr;
    QLabel *warning_ = nullptr;
    QLineEdit *name_ = nullptr;
    printsTable::OneLineLabel *content_ = nullptr;
    printsTable::TypeButton *type_ = nullptr;
    printsTable::ModeBadge *mode_ = nullptr;
    printsTable::OneLineLabel *format_ = nullptr;
    HoverIconButton *star_ = nullptr;
    QWidget *breakdown_ = nullptr;
    bool open_ = false;
    bool animating_ = false;
    int animation_ = 0;
    // Its panel's animation: it goes with the row.
    TaskScope scope_;
};

} // namespace kavrin
