/*
 * Wraps the synchronous confirm step in a task, so its exception reaches whoever awaits the task.
 */
#include "features/settings/internal/settings_actions/confirm_sequence.h"

#include "engines/daw/protools_data_ops/import_settings_ops.h"
#include "features/settings/settings_needs.h"

namespace kavrin {

QCoro::Task<> runConfirmSequence(SettingsNeeds needs) {
    confirmImportSettings(needs.providers, needs.backend);
    co_return;
}

} // namespace kavrin
