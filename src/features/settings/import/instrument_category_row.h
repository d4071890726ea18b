#pragma once

#include <functional>

class QWidget;

namespace kavrin {

struct AppContext;

// The column widths the categories table's header and its rows share.
namespace categoryColumns {
inline constexpr int number = 20;
inline constexpr int category = 100;
inline constexpr int color = 56;
inline constexpr int instruments = 120;
inline constexpr int routing = 120;
inline constexpr int remove = 48;
} // namespace categoryColumns

// The row of the class at `index` of the working class list. `rebuild` is the hosting tab's
// rebuild; `context` the tab, on whose window the row's dialogs open.
QWidget *instrumentCategory(AppContext &access, int index, std::function<void()> rebuild, QWidget *context);

} // namespace kavrin
