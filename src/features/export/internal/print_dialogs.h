#pragma once

#include "features/export/internal/print_picker.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace kavrin {

class PrintModel;
struct AppContext;

// Opens the add-or-edit print dialog: `index` edits the print at that place of the export
// model's prints, none creates one. Returns once the dialog is shown.
QCoro::Task<> showAddOrEditPrintDialog(QWidget *anchor, AppContext &context, std::optional<int> index = std::nullopt);

// The print settings of a run (formats, file, folder); completes when the dialog has closed.
QCoro::Task<> showPrintPreparationDialog(QWidget *anchor, AppContext &context);


} // namespace kavrin
