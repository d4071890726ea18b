/*
 * Resets the shared stores that hold an import and returns the user to the first page.
 */
#include "features/kit/clear_session.h"

#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/instrument_notifier.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"

namespace kavrin {

void clearSession(QWidget *anchor, AppContext &context) {
    ProviderContainer &providers = context.providers;
    const auto instruments = providers.read(instrumentNotifierProvider);
    instruments->setInstruments({});
    instruments->setChanges(Json::array());
    providers.read(fileProvider)->clearFiles();
    providers.read(sessionInfoProvider)->resetValues();
    providers.read(importStateFlowProvider)->resetValues();
    // The predicate holds only for the first route, so the pages above it are popped. With no
    // navigator around the anchor the stores are still emptied.
    if (Navigator *navigator = navigatorOf(anchor)) {
        navigator->popUntil([](const Navigator::Route &, bool first) { return first; });
    }
}

} // namespace kavrin
