#pragma once

#include "models/export/export_category.h"

#include <QCoroTask>

#include <memory>

class QWidget;

namespace kavrin {

struct AppContext;

// Saves the stored export categories and the export model's favourite prints as a preset file the
// user picks; the file's name becomes the export preset name. Cancelling writes nothing.
QCoro::Task<> saveExportSettingsTemplate(QWidget *over, AppContext &context);

// Asks for a preset file and gives its categories. The whole file is read before anything
// changes: then the export preset name is set and the preset's favourite prints are rebuilt into
// the export model at once. Cancelling or an import preset gives an empty list and changes
// nothing; a file that can't be read as an export preset fails, naming the file and the problem.
QCoro::Task<ExportCategoryList> getExportSettingsTemplate(QWidget *over, AppContext &context);

} // namespace kavrin
