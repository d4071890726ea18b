/*
 * Creates the import tab behind a plain QWidget pointer, with context as both its context and its
 * parent.
 */
#include "features/settings/view/controls/import_track_tab.h"

#include "features/settings/view/controls/import_track_view.h"

namespace kavrin {

QWidget *importContainer(std::function<void()> rebuild, QWidget *context, AppContext &access) {
    return new ImportTrackTab(access, std::move(rebuild), context, context);
}

} // namespace kavrin
