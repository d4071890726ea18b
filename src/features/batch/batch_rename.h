#pragma once

#include <QCoroTask>

class QWidget;

namespace kavrin {

struct AppContext;

// Renames the import list's selected tracks in one step; completes when the dialog has closed.
QCoro::Task<> batchRename(QWidget *context, AppContext &appContext);

} // namespace kavrin
