/*
 * Clears the export state and opens the Export module again, asking first when a print that is not
 * a favourite would be lost. Declining returns false before anything is changed. `context` is used
 * after the wait, so it must outlive the question; `anchor` is not.
 */
#include "ui/shell/export_refresh.h"

#include "models/export/export_data_model.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/confirmation_dialog.h"

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<bool> refreshExportSession(QWidget *anchor, AppContext &context, bool openCreateCustomPrint) {
    ProviderContainer &providers = context.providers;
    const auto &prints = providers.read(exportProvider)->prints();
    const bool customPrints = std::any_of(prints.begin(), prints.end(), [](const auto &print) { return !print->favorite; });
    if (customPrints) {
        const bool confirmed = co_await showConfirmationDialog(
            anchor, context,
            {.title = u"Refresh session"_s,
             .message = u"Refreshing reads the session again and deletes your custom prints. Favorite prints are kept."_s,
             .confirmLabel = u"Refresh"_s});
        if (!confirmed) {
            co_return false;
        }
    }
    // Old routes, tracks and prints go before openExportSession() is called, so the new session
    // does not start beside them.
    providers.read(routeOutputProvider)->routeOutputsExport.clear();
    const auto model = providers.read(exportProvider);
    model->sessionTracks.clear();
    model->clearPrintsQuietly();
    openExportSession(context, {}, openCreateCustomPrint);
    co_return true;
}

} // namespace kavrin
