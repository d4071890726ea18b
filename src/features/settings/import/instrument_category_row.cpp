/*
 * Makes the label that shows one instrument class's id.
 */
#include "features/settings/import/instrument_category_row.h"

#include "shared/shell/app_context.h"
#include "state/providers.h"

#include <QLabel>

namespace kavrin {

QWidget *instrumentCategory(AppContext &access, int index, std::function<void()> rebuild, QWidget *context) {
    Q_UNUSED(rebuild);
    const auto classes = access.providers.read(instrumentProvider);
    auto *row = new QLabel(context);
    // An index outside the list, such as 3 with three classes, leaves the label empty instead of
    // reading past the end.
    if (index >= 0 && index < static_cast<int>(classes->instruments.size())) {
        row->setText(classes->instruments[static_cast<std::size_t>(index)].id);
    }
    return row;
}

} // namespace kavrin
