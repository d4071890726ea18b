#include "features/settings/internal/settings_actions/confirm_sequence.h"

#include "engines/daw/protools_data_ops/import_settings_ops.h"
#include "ui/shell/app_context.h"

namespace kavrin {

QCoro::Task<> runConfirmSequence(AppContext &context) {
    confirmImportSettings(context.providers, context.backend);
    co_return;
}

} // namespace kavrin
