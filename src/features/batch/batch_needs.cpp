#include "features/batch/batch_needs.h"

#include "features/kit/multi_import.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"

namespace kavrin {

BatchNeeds batchNeeds(AppContext &context) {
    // The pages and the module switches belong to the shell, kit and the app's table of screens,
    // which still take the whole context; they are reached when a queue asks.
    return {.providers = context.providers,
            .navigatorKey = context.navigatorKey,
            .clock = clockOf(context),
            .sessions = context.sessions,
            .errorPresenter = context.errorPresenter,
            .printingPage = [&context]() -> QWidget * {
                return requireScreen(context.screens.exportedPrints, "exported prints")(context, true);
            },
            .importQueuePage = [&context]() -> QWidget * { return new MultiImport(context); },
            .openImportSession = [&context] { openImportSession(context, false); },
            .openExportSession = [&context](std::shared_ptr<ExportDataModel> data, std::vector<RouteOutput> routes) {
                openExportSession(context, std::move(data), false, std::move(routes));
            }};
}

} // namespace kavrin
