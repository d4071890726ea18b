#pragma once

#include <QCoroTask>

class QWidget;

namespace kavrin {

struct AppContext;

// Waits, without a limit, for the open Pro Tools session and stores it (the core setSession).
// With getOuts it then reads the DAW's outputs, only while `context` still lives, and brings the
// app to the front in any case. Fails with what stopped the wait.
QCoro::Task<> setSession(QWidget *context, AppContext &appContext, bool getOuts = true);

} // namespace kavrin
