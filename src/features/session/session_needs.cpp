/*
 * Fills a SessionNeeds from the app's context, taking the two queue pages from the batch feature's
 * needs.
 */
#include "features/session/session_needs.h"

#include "features/batch/batch_needs.h"
#include "ui/shell/app_context.h"

namespace kavrin {

SessionNeeds sessionNeeds(AppContext &context) {
    // The queue pages are the queues' own.
    BatchNeeds queues = batchNeeds(context);
    // The first four fields are references, so what they refer to must outlive the returned struct
    // and every copy of it.
    return {.providers = context.providers,
            .navigatorKey = context.navigatorKey,
            .fileDialogs = fileDialogsOf(context),
            .errorPresenter = context.errorPresenter,
            .getOutputs = requireService(context.getOutputs, "getOutputs"),
            .focusZelta = requireService(context.sessions.focusZelta, "focusZelta"),
            .printingPage = std::move(queues.printingPage),
            .importQueuePage = std::move(queues.importQueuePage)};
}

} // namespace kavrin
