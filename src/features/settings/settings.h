#pragma once

#include <QCoroTask>

namespace kavrin {

struct AppContext;

// Opens the settings page (tabs "Import track" and "Module") on the current module's navigator.
// Completes once the page is pushed.
QCoro::Task<> showSettings(AppContext &context);

} // namespace kavrin
