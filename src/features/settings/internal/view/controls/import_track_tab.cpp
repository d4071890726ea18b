#include "features/settings/internal/view/controls/import_track_tab.h"

#include "features/settings/internal/view/controls/import_track_view.h"

namespace kavrin {

QWidget *importContainer(std::function<void()>, QWidget *context, AppContext &access) {
    return new ImportTrackTab(access, context, context);
}

} // namespace kavrin
