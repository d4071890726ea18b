#include "features/settings/internal/view/controls/import_track_tab.h"

#include "features/settings/internal/view/controls/import_track_view.h"

namespace kavrin {

QWidget *importContainer(std::function<void()>, QWidget *anchor, AppContext &context) {
    return new ImportTrackTab(context, anchor, anchor);
}

} // namespace kavrin
