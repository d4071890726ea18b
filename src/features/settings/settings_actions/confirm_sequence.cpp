/*
 * Confirms the import settings in one synchronous step, wrapped as a task that callers can await.
 */
#include "features/settings/settings_actions/confirm_sequence.h"

#include "core/daw/protools_data_ops/import_settings_ops.h"
#include "shared/shell/app_context.h"

namespace kavrin {

QCoro::Task<> runConfirmSequence(AppContext &access) {
    confirmImportSettings(access.providers, access.backend);
    co_return;
}

} // namespace kavrin
