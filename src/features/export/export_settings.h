#pragma once

#include <QCoroTask>

namespace kavrin {

struct AppContext;

// Opens the export-categories settings page on the Export navigator, working on a copy of the
// categories. Completes once the page is pushed.
QCoro::Task<> showExportSettings(AppContext &context);

} // namespace kavrin
