#pragma once

#include <QCoroTask>

namespace kavrin {

struct AppContext;

// Opens the settings page (tabs "Import track" and "Module") on the current module's navigator.
// Completes once the page has been closed; at once when that navigator isn't built.
QCoro::Task<> showSettings(AppContext &context);

} // namespace kavrin
