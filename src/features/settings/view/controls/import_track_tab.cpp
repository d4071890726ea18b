#include "features/settings/view/controls/import_track_tab.h"

#include <QWidget>

namespace kavrin {

// Stands in until the Import track tab lands.
QWidget *importContainer(std::function<void()>, QWidget *context, AppContext &) { return new QWidget(context); }

} // namespace kavrin
