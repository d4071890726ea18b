#pragma once

#include <QCoroTask>

namespace kavrin {

struct AppContext;

// Fills the working copy of the categories from the stored ones and opens the export categories
// page on the Export navigator; completes once the page has closed. Without that navigator
// nothing opens.
QCoro::Task<> showExportSettings(AppContext &context);

} // namespace kavrin
