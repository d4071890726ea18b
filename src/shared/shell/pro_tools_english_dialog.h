#pragma once

#include <QCoroTask>

namespace kavrin {

struct AppContext;

inline constexpr char setProToolsToEnglishTitle[] = "Set Pro Tools to English";

// Shows "Set Pro Tools to English" over the current view through the root navigator and completes
// once it is closed (its "OK", or a click outside it). Completes at once without a root navigator.
QCoro::Task<> showProToolsEnglishDialog(AppContext &context);

} // namespace kavrin
