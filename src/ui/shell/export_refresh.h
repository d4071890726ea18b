#pragma once

#include <QCoroTask>

class QWidget;

namespace kavrin {

struct AppContext;

// Starts the Export module afresh from the session, as the app bar's and the print picker's
// refresh buttons do. The fresh start brings back only the favourite prints, so while custom
// prints stand the user is asked first. True once the module was restarted: the navigation may
// have closed the page that asked, so the caller touches nothing of it then.
QCoro::Task<bool> refreshExportSession(QWidget *anchor, AppContext &context, bool openCreateCustomPrint = false);

} // namespace kavrin
