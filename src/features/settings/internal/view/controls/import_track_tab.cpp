/*
 * Creates the tab with `anchor` as both its anchor and its Qt parent, which owns it.
 */
#include "features/settings/internal/view/controls/import_track_tab.h"

#include "features/settings/internal/view/controls/import_track_view.h"

namespace kavrin {

QWidget *importContainer(std::function<void()>, QWidget *anchor, const SettingsNeeds &needs) {
    return new ImportTrackTab(needs, anchor, anchor);
}

} // namespace kavrin
